#include "picture/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ostrelu {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw FileError(what + " " + utf8_from_path(path) + ": " +
                    std::generic_category().message(error));
}

// A name that no file in the target's folder has, so that the temporary file
// never meets another one.
fs::path temporary_beside(const fs::path& target) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[24];
        std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
        std::u8string name = u8".";
        name += target.filename().u8string();
        name += u8".";
        name.append(tag, tag + 16);
        name += u8".tmp";
        const fs::path candidate = target.parent_path() / fs::path(name);
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !ec) return candidate;
    }
    throw FileError("no free temporary name beside " + utf8_from_path(target));
}

#ifdef _WIN32

void write_durably(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // "x": fail rather than open a file that is already there.
    std::FILE* f = nullptr;
    if (const errno_t error = _wfopen_s(&f, path.c_str(), L"wbx"); error != 0 || !f)
        fail("cannot create", path, error ? error : EIO);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    ok = _commit(_fileno(f)) == 0 && ok;
    const int error = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) fail("cannot write", path, error ? error : EIO);
}

void sync_folder(const fs::path&) {}

#else

void write_durably(const fs::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) fail("cannot create", path, errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            fail("cannot write", path, error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail("cannot write", path, error);
    }
    if (::close(fd) != 0) fail("cannot write", path, errno);
}

// Makes the rename itself survive a power cut; a failure here loses nothing.
void sync_folder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

#endif

bool may_write(const fs::path& path, const fs::file_status& status) {
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) return false;
#ifndef _WIN32
    if (::access(path.c_str(), W_OK) != 0 && errno == EACCES) return false;
#else
    (void)path;
#endif
    return true;
}

void replace_file(const fs::path& temporary, const fs::path& target) {
    std::error_code ec;
    fs::rename(temporary, target, ec);  // MoveFileExW with replace on Windows
    if (ec) throw FileError("cannot replace " + utf8_from_path(target) + ": " + ec.message());
}

}  // namespace

fs::path path_from_utf8(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_from_path(const fs::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

std::vector<std::uint8_t> read_whole_file(const std::string& path) {
    const fs::path p = path_from_utf8(path);
    std::error_code ec;
    if (fs::is_directory(p, ec)) throw FileError("cannot read " + path + ": is a folder");
    std::ifstream in(p, std::ios::binary);
    if (!in) throw FileError("cannot open " + path + ": " + std::generic_category().message(errno));
    std::vector<std::uint8_t> bytes;
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        if (in.eof()) break;
    }
    if (in.bad()) throw FileError("cannot read " + path);
    return bytes;
}

FileSteps real_file_steps() {
    return {write_durably, replace_file};
}

void write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes,
                          const FileSteps& steps) {
    const fs::path target = path_from_utf8(path);
    if (target.filename().empty()) throw FileError("not a file name: " + path);
    std::error_code ec;
    const fs::file_status old = fs::status(target, ec);
    const bool replacing = !ec && fs::is_regular_file(old);
    // A rename needs only the folder's permission; a file marked read-only
    // must stay as safe from us as it would be from a plain write.
    if (replacing && !may_write(target, old))
        throw FileError("cannot replace " + path + ": the file is read-only");
    const fs::path temporary = temporary_beside(target);
    try {
        steps.write(temporary, bytes);
        // A replaced file keeps who may read it.
        if (replacing) fs::permissions(temporary, old.permissions(), ec);
        steps.replace(temporary, target);
    } catch (const std::exception& e) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw FileError("cannot save " + path + ": " + e.what());
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    sync_folder(target.parent_path());
}

}  // namespace ostrelu
