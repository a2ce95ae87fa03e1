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
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "picture/windows_api.h"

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
    if (const errno_t error = _wfopen_s(&f, path.c_str(), L"wbx"); error != 0 || !f) {
        if (error == EACCES || error == EPERM)
            throw FileCreationRefused("cannot create " + utf8_from_path(path) + ": " +
                                      std::generic_category().message(error));
        fail("cannot create", path, error ? error : EIO);
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    ok = _commit(_fileno(f)) == 0 && ok;
    const int error = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) fail("cannot write", path, error ? error : EIO);
}

void overwrite_durably(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // "r+": write over the existing file, never create one.
    std::FILE* f = nullptr;
    if (const errno_t error = _wfopen_s(&f, path.c_str(), L"r+b"); error != 0 || !f)
        fail("cannot open", path, error ? error : EIO);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    ok = ok && _chsize_s(_fileno(f), static_cast<__int64>(bytes.size())) == 0;
    ok = ok && _commit(_fileno(f)) == 0;
    const int error = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) fail("cannot write", path, error ? error : EIO);
}

void sync_folder(const fs::path&) {}

// Files on Windows have no owner and group to hand over this way.
void take_over_owner(const fs::path&, const fs::path&) {}

// The read-only attribute is what the permission bits show.
bool may_write(const fs::path&, const fs::file_status& status) {
    return (status.permissions() & fs::perms::owner_write) != fs::perms::none;
}

// How many names the file has. std::filesystem::hard_link_count answers 1
// for every file with MinGW's C runtime; the file's own record knows.
std::uintmax_t link_count(const fs::path& path, std::error_code& ec) {
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ec = std::error_code(static_cast<int>(GetLastError()), std::system_category());
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(file, &info) != 0;
    if (!ok) ec = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    CloseHandle(file);
    return ok ? info.nNumberOfLinks : 0;
}

#else

void write_all(int fd, const fs::path& path, std::span<const std::uint8_t> bytes) {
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
}

void sync_and_close(int fd, const fs::path& path) {
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail("cannot write", path, error);
    }
    if (::close(fd) != 0) fail("cannot write", path, errno);
}

void write_durably(const fs::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM)
            throw FileCreationRefused("cannot create " + utf8_from_path(path) + ": " +
                                      std::generic_category().message(error));
        fail("cannot create", path, error);
    }
    write_all(fd, path, bytes);
    sync_and_close(fd, path);
}

void overwrite_durably(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // Neither created nor emptied first: until the new bytes are all written,
    // the old ones past them are still there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", path, errno);
    write_all(fd, path, bytes);
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        const int error = errno;
        ::close(fd);
        fail("cannot write", path, error);
    }
    sync_and_close(fd, path);
}

// Makes the rename itself survive a power cut; a failure here loses nothing.
void sync_folder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The new file belongs to whoever the replaced one belonged to, as far as we
// may: anyone may keep their own ownership and give a file one of their
// groups; only an administrator may give it to someone else.
void take_over_owner(const fs::path& from, const fs::path& to) {
    struct stat old{};
    if (::stat(from.c_str(), &old) != 0) return;
    if (::chown(to.c_str(), old.st_uid, old.st_gid) != 0)
        (void)!::chown(to.c_str(), static_cast<uid_t>(-1), old.st_gid);
}

// The system's own check decides. A file whose mode lets nobody write it is
// also taken as marked read-only by an administrator, whom that check lets
// write anything (as Windows' read-only attribute stops everyone).
bool may_write(const fs::path& path, const fs::file_status& status) {
    constexpr fs::perms any_write =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & any_write) == fs::perms::none) return false;
    return ::access(path.c_str(), W_OK) == 0;
}

std::uintmax_t link_count(const fs::path& path, std::error_code& ec) {
    return fs::hard_link_count(path, ec);
}

#endif

void replace_file(const fs::path& temporary, const fs::path& target) {
    std::error_code ec;
    fs::rename(temporary, target, ec);  // MoveFileExW with replace on Windows
    if (ec) throw FileError("cannot replace " + utf8_from_path(target) + ": " + ec.message());
}

// The file that `path` names once every symbolic link on the way to it is
// followed (the path itself where it is no link, or the system has none).
fs::path followed(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        const fs::file_status link = fs::symlink_status(path, ec);
        if (ec || !fs::is_symlink(link)) return path;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) return path;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    throw FileError("too many symbolic links on the way to " + utf8_from_path(path));
}

// Writes the bytes over the existing file; if that fails part way, writes its
// old bytes back, so that it is never left half written.
void write_in_place(const fs::path& target, std::span<const std::uint8_t> bytes,
                    const FileSteps& steps) {
    const std::vector<std::uint8_t> old = read_whole_file(utf8_from_path(target));
    try {
        steps.overwrite(target, bytes);
    } catch (const std::exception& e) {
        try {
            steps.overwrite(target, old);
        } catch (const std::exception& again) {
            throw FileError(std::string(e.what()) +
                            "; its old content could not be written back either: " + again.what());
        }
        throw;
    }
}

}  // namespace

fs::path path_from_utf8(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_from_path(const fs::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

std::vector<std::uint8_t> read_whole_file(const std::string& path, std::uint64_t max_bytes) {
    const fs::path p = path_from_utf8(path);
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    if (ec) throw FileError("cannot open " + path + ": " + ec.message());
    if (fs::is_directory(status)) throw FileError("cannot read " + path + ": is a folder");
    // A device or a pipe has no size to judge it by, and may never end.
    if (!fs::is_regular_file(status)) throw FileError("cannot read " + path + ": not a file");
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) throw FileError("cannot open " + path + ": " + ec.message());
    const auto too_large = [&](std::uint64_t found) {
        return FileTooLarge("cannot read " + path + ": the file holds " + std::to_string(found) +
                                " bytes, more than " + std::to_string(max_bytes),
                            found);
    };
    if (size > max_bytes) throw too_large(size);
    std::ifstream in(p, std::ios::binary);
    if (!in) throw FileError("cannot open " + path + ": " + std::generic_category().message(errno));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        const std::uint64_t read = bytes.size() + static_cast<std::uint64_t>(in.gcount());
        if (read > max_bytes) throw too_large(read);
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        if (in.eof()) break;
    }
    if (in.bad()) throw FileError("cannot read " + path);
    return bytes;
}

FileSteps real_file_steps() {
    return {write_durably, replace_file, overwrite_durably};
}

void write_file_replacing(const std::string& path, std::span<const std::uint8_t> bytes,
                          const FileSteps& steps) {
    const fs::path named = path_from_utf8(path);
    if (named.filename().empty()) throw FileError("not a file name: " + path);
    try {
        // Through a link to the file it names: the link stays as it is.
        const fs::path target = followed(named);
        std::error_code ec;
        const fs::file_status old = fs::status(target, ec);
        const bool replacing = !ec && fs::is_regular_file(old);
        // A rename needs only the folder's permission; a file that may not be
        // written must stay as safe from us as it would be from a plain write.
        if (replacing && !may_write(target, old)) throw FileError("the file is read-only");
        // Every name of a file with hard links must see the new picture.
        if (replacing && link_count(target, ec) > 1 && !ec) {
            write_in_place(target, bytes, steps);
            return;
        }
        const fs::path temporary = temporary_beside(target);
        try {
            steps.write(temporary, bytes);
        } catch (const FileCreationRefused&) {
            // The folder takes no new file, but the file itself may be written.
            if (!replacing) throw;
            write_in_place(target, bytes, steps);
            return;
        } catch (...) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw;
        }
        try {
            if (replacing) {
                take_over_owner(target, temporary);
                // After the owner: a change of owner clears the set-id bits.
                fs::permissions(temporary, old.permissions(), ec);
            }
            steps.replace(temporary, target);
        } catch (...) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw;
        }
        sync_folder(target.parent_path());
    } catch (const std::exception& e) {
        throw FileError("cannot save " + path + ": " + e.what());
    }
}

}  // namespace ostrelu
