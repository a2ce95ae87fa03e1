#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "effects/pixel_ops.h"
#include "picture/picture.h"

namespace ostrelu::testing {

// A picture whose every pixel differs from its neighbours, so that a wrong
// offset, mirror or turn always shows: (x, y) holds r = x, g = y, b = x + y, a = 255
// (each modulo 256) unless `alpha` varies it.
Picture gradient_picture(int width, int height, bool vary_alpha = false);

// A picture given row by row as RGBA values.
Picture picture_from(int width, int height, std::initializer_list<int> rgba);

// The picture that the one-click effect of that name makes of `in`.
Picture effect_of(std::string_view name, const Picture& in, Bands bands = {});

// The first `keep` bytes of a file (all of it when it is shorter): a file cut short.
std::vector<std::uint8_t> cut_short(std::vector<std::uint8_t> bytes, std::size_t keep);

// Writes `value` big-endian (as PNG and JPEG store numbers) at `at`.
void put_big_endian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);

// Gives the PNG chunk that starts at `at` (at its length field) the checksum of its
// type and data, as a writer would, so that a test's change to the chunk reaches
// the decoder instead of stopping at the checksum.
void reseal_png_chunk(std::vector<std::uint8_t>& png, std::size_t at);

// The PNG with its compressed pixel data damaged from `fraction` (0 to 1) of
// the way through on, its checksums right again: the rows above the damage
// decode, and the decode fails part-way through the picture.
std::vector<std::uint8_t> png_damaged_from(std::vector<std::uint8_t> png, double fraction);

// A fresh empty folder under the system's temporary folder, removed at exit of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const;  // UTF-8 path of a file inside
};

// Writes `bytes` as the whole file at the UTF-8 `path` (through a wide path on
// Windows, where a narrow one goes through the local code page).
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// `picture` saved as the file `name` in `dir`, PNG or JPEG as the name ends, as
// the editor would save it; returns the file's UTF-8 path.
std::string picture_file(const TempDir& dir, const std::string& name, const Picture& picture);

// A picture file, PNG or JPEG as the name ends, that goes on with nothing to
// `size` bytes: a file of many GB that takes no disk (sparse where the file
// system can). Returns its UTF-8 path.
std::string huge_picture_file(const TempDir& dir, const std::string& name, std::uint64_t size);

// Sets an environment variable of this process (wide on Windows, so that any
// folder name survives) until the end of the scope, then restores it.
struct ScopedVariable {
    ScopedVariable(const std::string& name, const std::filesystem::path& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    std::string name_;
    std::optional<std::filesystem::path> old_;
};

}  // namespace ostrelu::testing
