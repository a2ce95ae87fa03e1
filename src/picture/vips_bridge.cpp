#include "picture/vips_bridge.h"

#include <glib.h>

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace ostrelu {

namespace {

thread_local ThreadWarnings* warnings_here = nullptr;

// Kept off the console, and noted by the thread that logged them. Called by
// GLib: nothing may unwind out of it.
void note_warning(const gchar*, GLogLevelFlags level, const gchar* message, gpointer) noexcept {
    if ((level & G_LOG_LEVEL_WARNING) && warnings_here) warnings_here->note(message);
}

void release_picture(gpointer data) noexcept {
    delete static_cast<std::shared_ptr<const std::uint8_t[]>*>(data);
}

}  // namespace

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
                          note_warning, nullptr);
    });
}

ThreadWarnings::ThreadWarnings() noexcept : outer_(warnings_here) {
    warnings_here = this;
}

ThreadWarnings::~ThreadWarnings() {
    warnings_here = outer_;
}

void ThreadWarnings::note(const char* message) noexcept {
    ++count_;
    if (count_ > 1 || !message) return;
    try {
        first_ = message;
    } catch (...) {
        // The count decides; a warning's text lost for want of memory only
        // makes a diagnostic vaguer.
    }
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

namespace {

// Where the rendered rows go, and how far they have been handed over.
struct RenderTarget {
    PixelBuffer picture;
    RowSink* sink = nullptr;
    std::span<const int> edges;  // the sink's bands
    int rows_done = 0;           // every row above this one is written
    int bands_handed_over = 0;
    std::stop_token stop;
    std::exception_ptr failure;  // what stopped the work on libvips' thread

    // Hands over the bands whose rows are all written.
    void hand_over_ready() {
        const int bands = static_cast<int>(edges.size()) - 1;
        int end = bands_handed_over;
        while (end < bands && edges[static_cast<std::size_t>(end) + 1] <= rows_done) ++end;
        if (end == bands_handed_over) return;
        sink->take_bands(picture.data(), bands_handed_over, end);
        bands_handed_over = end;
    }
};

}  // namespace

Picture from_vips(const vips::VImage& image, RowSink* sink, const std::stop_token& stop) {
    if (image.bands() != 4 || image.format() != VIPS_FORMAT_UCHAR)
        throw std::invalid_argument("expected a 4-band 8-bit image");
    RenderTarget target{PixelBuffer(image.width(), image.height()), sink};
    target.stop = stop;
    if (sink) target.edges = sink->band_edges({image.width(), image.height()});
    // libvips computes on all its threads and hands over finished bands of
    // whole rows in order, on one thread of its own. An exception must not
    // unwind through libvips: it is kept, the render stopped by the error
    // code, and thrown again on our side.
    const auto write_rows = [](VipsRegion* region, VipsRect* area, void* a) noexcept -> int {
        auto* out = static_cast<RenderTarget*>(a);
        try {
            const std::size_t bytes = static_cast<std::size_t>(area->width) * 4;
            for (int y = area->top; y < VIPS_RECT_BOTTOM(area); ++y)
                std::memcpy(out->picture.row(y) + static_cast<std::size_t>(area->left) * 4,
                            VIPS_REGION_ADDR(region, area->left, y), bytes);
            // Should a band ever come out of order or narrower, the rest waits for the end.
            if (area->left == 0 && area->width == out->picture.width &&
                area->top == out->rows_done) {
                out->rows_done = VIPS_RECT_BOTTOM(area);
                out->hand_over_ready();
            }
            if (out->stop.stop_requested()) throw RenderStopped();
            return 0;
        } catch (...) {
            out->failure = std::current_exception();
            return -1;
        }
    };
    if (vips_sink_disc(image.get_image(), write_rows, &target) != 0) {
        if (target.failure) std::rethrow_exception(target.failure);
        throw vips::VError();
    }
    if (!sink) return std::move(target.picture).freeze();
    target.rows_done = target.picture.height;
    target.hand_over_ready();
    Picture picture = std::move(target.picture).freeze();
    sink->finish(picture);
    return picture;
}

}  // namespace ostrelu
