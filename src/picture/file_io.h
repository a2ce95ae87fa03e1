#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrelu {

// A file that could not be read or written.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Paths travel through the program as UTF-8 strings; these turn them into
// paths the system understands on every platform (wide on Windows, never the
// local code page) and back.
std::filesystem::path path_from_utf8(const std::string& utf8);
std::string utf8_from_path(const std::filesystem::path& path);

// The whole content of a file. Throws FileError.
std::vector<std::uint8_t> read_whole_file(const std::string& path);

// The two steps of replacing a file. Each throws FileError on failure. Tests
// swap them to see what a full disk or a refused rename leaves behind.
struct FileSteps {
    // Writes the bytes to a new file at `temporary` and makes them durable.
    std::function<void(const std::filesystem::path& temporary, std::span<const std::uint8_t> bytes)>
        write;
    // Moves `temporary` over `target`, replacing it in one step.
    std::function<void(const std::filesystem::path& temporary, const std::filesystem::path& target)>
        replace;
};

// The steps that touch the real disk.
FileSteps real_file_steps();

// Writes `bytes` to a temporary file next to `path` and only then renames it
// over `path`, so that a failure never leaves a partial file and never harms
// a file already there. On failure the temporary file is removed and
// FileError is thrown.
void write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes,
                          const FileSteps& steps = real_file_steps());

}  // namespace ostrelu
