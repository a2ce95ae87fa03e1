#include "picture/vips_bridge.h"

#include <glib.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace ostrelu {

namespace {

void drop_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void release_picture(gpointer data) {
    delete static_cast<std::shared_ptr<const std::uint8_t[]>*>(data);
}

}  // namespace

void start_vips() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("ostrelu") != 0) throw std::runtime_error("libvips failed to start");
        vips_cache_set_max(0);
        // Failures reach us as errors; libvips' own warnings would only be noise on stderr.
        g_log_set_handler("VIPS",
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                      G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
                          drop_log, nullptr);
    });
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
    std::size_t size = 0;
    void* memory = image.write_to_memory(&size);
    return adopt_pixels(image.width(), image.height(), static_cast<std::uint8_t*>(memory), g_free);
}

}  // namespace ostrelu
