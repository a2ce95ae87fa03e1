/*
 * Makes the pictures, damaged files, temporary folders and environment settings that tests start
 * from. Pictures are filled in a PixelBuffer and frozen into a Picture; the file helpers encode
 * one and write the bytes under a TempDir. The PNG helpers edit encoded bytes in memory and share
 * one notion of a chunk, the offset of its length field. TempDir and ScopedVariable undo their
 * work in their destructors, so a test must keep them alive for as long as it uses the folder or
 * the setting.
 */
#include "support/fixtures.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <unistd.h>
#include <zlib.h>

#include "effects/effect_table.h"
#include "picture/codec.h"
#include "picture/file_io.h"
#include "picture/windows_api.h"

namespace ostrelu::testing {

Picture gradient_picture(int width, int height, bool vary_alpha) {
    PixelBuffer buf(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = buf.row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x + y);
            // Varied alpha wraps like the colours: (40, 10) gives 280 + 30 = 310, stored as 54.
            p[3] = vary_alpha ? static_cast<std::uint8_t>(x * 7 + y * 3) : 255;
        }
    }
    return std::move(buf).freeze();
}

Picture picture_from(int width, int height, std::initializer_list<int> rgba) {
    // Checked before the copy, which writes one byte per value with no bound of its own: a 2 x 1
    // picture needs exactly 8.
    if (rgba.size() != static_cast<std::size_t>(width) * height * 4)
        throw std::invalid_argument("picture_from: wrong number of values");
    PixelBuffer buf(width, height);
    std::uint8_t* d = buf.data();
    for (int v : rgba) *d++ = static_cast<std::uint8_t>(v);
    return std::move(buf).freeze();
}

std::vector<std::uint8_t> cut_short(std::vector<std::uint8_t> bytes, std::size_t keep) {
    // Without the min, a `keep` beyond the end would pad the file with zeros.
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

void put_big_endian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    // The shifts run 24, 16, 8, 0, so 0x01020304 is stored as 01 02 03 04; at() throws past the
    // end.
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void reseal_png_chunk(std::vector<std::uint8_t>& png, std::size_t at) {
    const std::size_t length = std::size_t(png.at(at)) << 24 | std::size_t(png.at(at + 1)) << 16 |
                               std::size_t(png.at(at + 2)) << 8 | png.at(at + 3);
    // The length field counts the data alone, so 8 skips the length and the type. A chunk at 8
    // with 13 bytes of data has its checksum at 29 and ends at 33.
    const std::size_t end = at + 8 + length;  // the checksum's place
    if (end + 4 > png.size()) throw std::out_of_range("reseal_png_chunk: the chunk is cut short");
    // The checksum covers the chunk's type and data.
    put_big_endian(
        png, end,
        static_cast<std::uint32_t>(crc32(0, &png[at + 4], static_cast<uInt>(length + 4))));
}

std::vector<std::uint8_t> png_damaged_from(std::vector<std::uint8_t> png, double fraction) {
    const auto length_at = [&png](std::size_t at) {
        return std::size_t(png.at(at)) << 24 | std::size_t(png.at(at + 1)) << 16 |
               std::size_t(png.at(at + 2)) << 8 | png.at(at + 3);
    };
    // Where each IDAT chunk starts, and how much pixel data they hold together.
    std::vector<std::size_t> idats;
    std::size_t data = 0;
    // Chunks start after the 8-byte signature; each adds 12 bytes to its data for length, type and
    // checksum.
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + length_at(at))
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
            idats.push_back(at);
            data += length_at(at);
        }
    // Counted over all IDAT data joined: with two chunks of 100 bytes and 0.75, skip is 150, the
    // first chunk uses up 100, and damage starts at byte 50 of the second.
    std::size_t skip = static_cast<std::size_t>(static_cast<double>(data) * fraction);
    for (const std::size_t at : idats) {
        const std::size_t length = length_at(at);
        if (skip >= length) {
            skip -= length;
            continue;
        }
        // Every third byte from there to the chunk's end: the inflater cannot
        // take that for data.
        for (std::size_t i = at + 8 + skip; i < at + 8 + length; i += 3) png[i] = 0xFF;
        // Only this chunk was changed, so the other checksums still hold.
        reseal_png_chunk(png, at);
        return png;
    }
    // Reached when there is no IDAT data, or when `fraction` is 1 and every chunk has been
    // skipped.
    throw std::invalid_argument("png_damaged_from: no pixel data that far through");
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, the counter the folders
    // within one.
    path = std::filesystem::temp_directory_path() /
           ("ostrelu-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // An earlier process with the same id may have left its folder behind.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Reports failure through `ec`: an exception leaving a destructor would end the program.
    std::filesystem::remove_all(path, ec);
    if (!ec) return;
    // Windows refuses to delete a file marked read-only: clear the marks and retry.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

std::string TempDir::file(const std::string& name) const {
    // Going through char8_t makes the name count as UTF-8 whatever the local code page.
    const auto p = path / std::filesystem::path(std::u8string(name.begin(), name.end()));
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path_from_utf8(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out errors in buffered writes; a failed open shows here too, as the stream
    // stays failed.
    if (!out.flush()) throw std::runtime_error("cannot write the test file " + path);
}

std::string picture_file(const TempDir& dir, const std::string& name, const Picture& picture) {
    const std::string path = dir.file(name);
    write_file(path, encode_picture(picture, format_for_path(path)));
    return path;
}

std::string huge_picture_file(const TempDir& dir, const std::string& name, std::uint64_t size) {
    const std::string path = picture_file(dir, name, gradient_picture(16, 16));
    // The encoded picture stays at the front and the added bytes read as zeros.
    std::filesystem::resize_file(path_from_utf8(path), size);
    return path;
}

#ifdef _WIN32

ScopedVariable::ScopedVariable(const std::string& name, const std::filesystem::path& value)
    : name_(name) {
    const std::wstring wide(name.begin(), name.end());  // names are ASCII
    std::wstring buffer(32767, L'\0');
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), buffer.data(), 32767);
    // On success n is the length without the terminator; 0 means nothing was read.
    if (n > 0 && n < 32767) old_ = std::filesystem::path(buffer.substr(0, n));
    SetEnvironmentVariableW(wide.c_str(), value.c_str());
}

ScopedVariable::~ScopedVariable() {
    const std::wstring wide(name_.begin(), name_.end());
    // A null value deletes the variable.
    SetEnvironmentVariableW(wide.c_str(), old_ ? old_->c_str() : nullptr);
}

#else

ScopedVariable::ScopedVariable(const std::string& name, const std::filesystem::path& value)
    : name_(name) {
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name.c_str())) old_ = std::filesystem::path(old);
    ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

#endif

Picture effect_of(std::string_view name, const Picture& in, Bands bands) {
    for (const OneClickEffect& effect : ONE_CLICK_EFFECTS)
        if (name == effect.name) return make_picture(effect, in, bands);
    throw std::invalid_argument("no one-click effect named " + std::string(name));
}

}  // namespace ostrelu::testing
