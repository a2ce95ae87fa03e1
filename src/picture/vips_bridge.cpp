#include "picture/vips_bridge.h"

#include <glib.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace ostrelu {

namespace {

std::mutex first_warning_lock;
std::string first_warning;

// Kept off the console, but the first one is kept for a diagnostic.
void keep_first_warning(const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
    if (!(level & G_LOG_LEVEL_WARNING) || !message) return;
    const std::lock_guard lock(first_warning_lock);
    if (first_warning.empty()) first_warning = message;
}

void release_picture(gpointer data) {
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

Picture from_vips(const vips::VImage& image) {
    if (image.bands() != 4 || image.format() != VIPS_FORMAT_UCHAR)
        throw std::invalid_argument("expected a 4-band 8-bit image");
    PixelBuffer buf(image.width(), image.height());
    // libvips computes on all its threads and hands over finished rows in order.
    const auto write_rows = [](VipsRegion* region, VipsRect* area, void* a) -> int {
        auto* out = static_cast<PixelBuffer*>(a);
        const std::size_t bytes = static_cast<std::size_t>(area->width) * 4;
        for (int y = area->top; y < VIPS_RECT_BOTTOM(area); ++y)
            std::memcpy(out->row(y) + static_cast<std::size_t>(area->left) * 4,
                        VIPS_REGION_ADDR(region, area->left, y), bytes);
        return 0;
    };
    if (vips_sink_disc(image.get_image(), write_rows, &buf) != 0) throw vips::VError();
    return std::move(buf).freeze();
}

}  // namespace ostrelu
