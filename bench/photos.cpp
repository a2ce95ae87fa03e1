/*
 * Builds synthetic photos, JPEG files and overlays as benchmark input. Photos are computed pixel
 * by pixel and cached in memory; a JPEG is encoded from the cached photo of its size, and its path
 * is cached in turn. Temporary paths are collected in one shared list, whose destructor deletes
 * the files at normal program exit.
 */
#include "photos.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "picture/codec.h"

namespace ostrelu::bench {

namespace {

struct TemporaryFiles {
    std::vector<std::string> paths;
    ~TemporaryFiles() {
        // The error code overload keeps remove from throwing out of a destructor; a path whose
        // file was never written is no error.
        std::error_code ignored;
        for (const std::string& p : paths) std::filesystem::remove(p, ignored);
    }
};

TemporaryFiles& temporary_files() {
    static TemporaryFiles files;
    return files;
}

}  // namespace

const Picture& photo(int width, int height, unsigned seed) {
    // A map never moves its entries, so references returned earlier stay valid as more photos are
    // added.
    static std::map<std::tuple<int, int, unsigned>, Picture> made;
    const auto key = std::make_tuple(width, height, seed);
    if (auto found = made.find(key); found != made.end()) return found->second;

    PixelBuffer buf(width, height);
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = buf.row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            state = state * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so grain runs from -8 to 7, the same for all three
            // colours of a pixel.
            const int grain = static_cast<int>(state >> 28) - 8;
            const auto channel = [grain](long v) {
                return static_cast<std::uint8_t>(std::clamp<long>(v + grain, 0, 255));
            };
            p[0] = channel(255L * x / width);
            p[1] = channel(255L * y / height);
            // Diagonal steps of 28, 128 and 228 before grain: at y = 0, x = 0 gives 28, x = 97
            // gives 128 and x = 194 gives 228.
            p[2] = channel(128 + 100L * ((x / 97 + y / 61) % 3 - 1));
            p[3] = 255;
        }
    }
    return made.emplace(key, std::move(buf).freeze()).first->second;
}

std::string temporary_path(const std::string& extension) {
    static int counter = 0;
    // The process id separates concurrent runs, the counter the paths within one.
    const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("ostrelu-bench-" + std::to_string(::getpid()) +
                                                  "-" + std::to_string(counter++) + extension);
    temporary_files().paths.push_back(p.string());
    return p.string();
}

const Picture& photo(const PhotoSize& size) {
    return photo(size.width, size.height);
}

const std::string& jpeg_path(const PhotoSize& size) {
    static std::map<std::pair<int, int>, std::string> made;
    // Label and steps are left out, as they don't change the pixels.
    const auto key = std::make_pair(size.width, size.height);
    if (auto found = made.find(key); found != made.end()) return found->second;

    const std::string p = temporary_path(".jpg");
    const std::vector<std::uint8_t> bytes = encode_picture(photo(size), FileFormat::jpeg);
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return made.emplace(key, p).first->second;
}

Overlay text_overlay(int x, int y) {
    return {Text{"こんにちは Ostrelu", Font{"Arial", 30}, "red"}, Placement{{x, y}}};
}

Overlay stamp_overlay() {
    return {Stamp{photo(240, 180, 2)}, Placement{{300, 200}}};
}

}  // namespace ostrelu::bench
