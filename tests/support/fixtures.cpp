#include "support/fixtures.h"

#include <atomic>
#include <stdexcept>
#include <unistd.h>

namespace ostrelu::testing {

Picture gradient_picture(int width, int height, bool vary_alpha) {
    PixelBuffer buf(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = buf.row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x + y);
            p[3] = vary_alpha ? static_cast<std::uint8_t>(x * 7 + y * 3) : 255;
        }
    }
    return std::move(buf).freeze();
}

Picture picture_from(int width, int height, std::initializer_list<int> rgba) {
    if (rgba.size() != static_cast<std::size_t>(width) * height * 4)
        throw std::invalid_argument("picture_from: wrong number of values");
    PixelBuffer buf(width, height);
    std::uint8_t* d = buf.data();
    for (int v : rgba) *d++ = static_cast<std::uint8_t>(v);
    return std::move(buf).freeze();
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    path = std::filesystem::temp_directory_path() /
           ("ostrelu-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string TempDir::file(const std::string& name) const {
    const auto p = path / std::filesystem::path(std::u8string(name.begin(), name.end()));
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace ostrelu::testing
