#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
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

// A file larger than its reader takes.
struct FileTooLarge : FileError {
    FileTooLarge(const std::string& what, std::uint64_t found) : FileError(what), size(found) {}
    std::uint64_t size;  // what the file was found to hold at least
};

// The whole content of the regular file at `path`. One of more than
// `max_bytes` is refused by its size before any of it is read, and the
// reading never holds more than that (should the file grow meanwhile).
// Throws FileError, FileTooLarge for a file too large.
std::vector<std::uint8_t> read_whole_file(
    const std::string& path, std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// A new file that its folder does not let us create (no write permission on
// the folder), as opposed to one that could not be written once created.
struct FileCreationRefused : FileError {
    using FileError::FileError;
};

// The steps of writing a file. Each throws FileError on failure. Tests swap
// them to see what a full disk, a refused rename or a read-only folder leaves
// behind.
struct FileSteps {
    // Writes the bytes to a new file at `temporary` and makes them durable;
    // FileCreationRefused if the folder takes no new file.
    std::function<void(const std::filesystem::path& temporary, std::span<const std::uint8_t> bytes)>
        write;
    // Moves `temporary` over `target`, replacing it in one step.
    std::function<void(const std::filesystem::path& temporary, const std::filesystem::path& target)>
        replace;
    // Writes the bytes over the existing file `target`, which then holds
    // exactly them, and makes them durable.
    std::function<void(const std::filesystem::path& target, std::span<const std::uint8_t> bytes)>
        overwrite;
};

// The steps that touch the real disk.
FileSteps real_file_steps();

// Saves `bytes` at `path` (UTF-8) so that the file holds either its old
// content or exactly the new one, never a mixture:
// - A symbolic link is followed: the file it names is written, the link stays.
// - Normally the bytes go to a temporary file beside the file, which is then
//   renamed over it; it takes over the replaced file's permission bits, and
//   its owner and group where the system lets us.
// - A file that has other hard links, or whose folder takes no new file while
//   the file itself is writable, is written in place instead; if that write
//   fails, its old bytes are written back.
// - A file that we may not write (by the system's own access check, or marked
//   read-only: on POSIX, write permission for nobody) is refused untouched.
// On failure nothing is left behind and FileError is thrown.
void write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes,
                          const FileSteps& steps = real_file_steps());

}  // namespace ostrelu
