#include "picture/vips_bridge.h"

#include <glib.h>

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace ostrelu {

namespace {

std::mutex first_warning_lock;
std::string first_warning;

// Kept off the console, but the first one is kept for a diagnostic. Called
// by GLib: nothing may unwind out of it, and a warning lost for want of
// memory only makes a diagnostic vaguer.
void keep_first_warning(const gchar*, GLogLevelFlags level, const gchar* message,
                        gpointer) noexcept {
    if (!(level & G_LOG_LEVEL_WARNING) || !message) return;
    try {
        const std::lock_guard lock(first_warning_lock);
        if (first_warning.empty()) first_warning = message;
    } catch (...) {
    }
}

void release_picture(gpointer data) noexcept {
    delete static_cast<std::shared_ptr<const std::uint8_t[]>*>(data);
}

}  // namespace

void (*after_rows_stored)() = nullptr;

void start_vips() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("ostrelu") != 0) throw std::runtime_error("libvips failed to start");
        vips_cache_set_max(0);
        // Failures reach us as errors; libvips' own warnings would only be noise on
        // stderr, and are kept for the diagnostics that lack a reason.
        g_log_set_handler("VIPS",
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                      G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
                          keep_first_warning, nullptr);
    });
}

std::string take_first_library_warning() {
    const std::lock_guard lock(first_warning_lock);
    return std::exchange(first_warning, {});
}

vips::VImage to_vips(const Picture& picture) {
    if (!picture.pixels) throw std::invalid_argument("no picture");
    vips::VImage image = vips::VImage::new_from_memory(const_cast<std::uint8_t*>(picture.data()),
                                                       picture.byte_size(), picture.width,
                                                       picture.height, 4, VIPS_FORMAT_UCHAR);
    g_object_set_data_full(G_OBJECT(image.get_image()), "ostrelu-pixels",
                           new std::shared_ptr<const std::uint8_t[]>(picture.pixels),
                           release_picture);
    return image;
}

vips::VImage with_one_worker(const vips::VImage& image) {
    vips::VImage copy = image.copy();
    copy.set(VIPS_META_CONCURRENCY, 1);
    return copy;
}

Picture from_vips(const vips::VImage& image) {
    return from_vips(image, std::nullopt).picture;
}

namespace {

// Where the rendered rows go, and how far the display copy has been made.
struct RowSink {
    PixelBuffer picture;
    const AreaReduction* plan = nullptr;
    PixelBuffer* display = nullptr;
    int rows_done = 0;           // every row above this one is written
    int display_rows = 0;        // display rows made so far
    std::exception_ptr failure;  // what stopped the work on libvips' thread

    // Reduces the display rows whose source rows are all written.
    void reduce_ready() {
        if (!plan) return;
        int end = display_rows;
        while (end < plan->height && plan->ys[static_cast<std::size_t>(end) + 1] <= rows_done)
            ++end;
        if (end == display_rows) return;
        reduce_area_rows(*plan, picture.data(), display_rows, end, display->data());
        display_rows = end;
    }
};

}  // namespace

Shown from_vips(const vips::VImage& image, const std::optional<DisplayFit>& display_fit) {
    if (image.bands() != 4 || image.format() != VIPS_FORMAT_UCHAR)
        throw std::invalid_argument("expected a 4-band 8-bit image");
    const Size size{image.width(), image.height()};
    const Size target = display_fit ? display_fit->size_for(size) : size;
    RowSink sink{PixelBuffer(size.width, size.height)};
    std::optional<AreaReduction> plan;
    std::optional<PixelBuffer> display;
    if (target != size) {
        plan = plan_area_reduction(size.width, size.height, target.width, target.height);
        display.emplace(target.width, target.height);
        sink.plan = &*plan;
        sink.display = &*display;
    }
    // libvips computes on all its threads and hands over finished bands of
    // whole rows in order, on one thread of its own. An exception must not
    // unwind through libvips: it is kept, the render stopped by the error
    // code, and thrown again on our side.
    const auto write_rows = [](VipsRegion* region, VipsRect* area, void* a) noexcept -> int {
        auto* out = static_cast<RowSink*>(a);
        try {
            const std::size_t bytes = static_cast<std::size_t>(area->width) * 4;
            for (int y = area->top; y < VIPS_RECT_BOTTOM(area); ++y)
                std::memcpy(out->picture.row(y) + static_cast<std::size_t>(area->left) * 4,
                            VIPS_REGION_ADDR(region, area->left, y), bytes);
            // Should a band ever come out of order or narrower, the rest waits for the end.
            if (area->left == 0 && area->width == out->picture.width &&
                area->top == out->rows_done) {
                out->rows_done = VIPS_RECT_BOTTOM(area);
                out->reduce_ready();
            }
            if (after_rows_stored) after_rows_stored();
            return 0;
        } catch (...) {
            out->failure = std::current_exception();
            return -1;
        }
    };
    // A picture decoded to be shown is edited next, and the edit writes a
    // picture of its size: memory for that is mapped meanwhile on another
    // core (in a fresh process the first edit would otherwise spend more on
    // page faults than on its pixels). A failed decode stops it.
    std::jthread ready;
    if (display_fit)
        ready = std::jthread([size](std::stop_token stop) {
            try {
                keep_buffer_ready(size.width, size.height, stop);
            } catch (...) {
                // Only a head start: the edit maps its memory itself.
            }
        });
    if (vips_sink_disc(image.get_image(), write_rows, &sink) != 0) {
        if (sink.failure) {
            // libvips leaves no message of its own for a callback's failure;
            // one left by a worker meanwhile is not this failure's.
            vips_error_clear();
            std::rethrow_exception(sink.failure);
        }
        throw vips::VError();
    }
    if (plan && sink.display_rows < plan->height)
        reduce_area_rows(*plan, sink.picture.data(), sink.display_rows, plan->height,
                         display->data());
    if (ready.joinable()) ready.join();
    Picture picture = std::move(sink.picture).freeze();
    if (!display_fit) return {picture, std::nullopt};
    if (!plan) return {picture, picture};
    return {picture, std::move(*display).freeze()};
}

}  // namespace ostrelu
