#include "base/AtomicFile.h"

#include "base/PathParts.h"
#include "base/UniqueFd.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace findaro {

namespace {

// Removes the temporary file on every way out unless it was renamed into place.
class TempFileGuard {
  public:
    explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    ~TempFileGuard() {
        if (!path_.empty()) {
            const int saved = errno;
            ::unlink(path_.c_str());
            errno = saved;
        }
    }
    void release() { path_.clear(); }

  private:
    std::string path_;
};

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

mode_t CurrentUmask() {
    // Read rather than set-and-restore: other threads may be creating files.
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return static_cast<mode_t>(mask);
    }
    return 022;
}

// A symbolic link keeps pointing at the file: the file it names is replaced,
// and created when missing, so that a link an administrator made to a shared
// file is never replaced by a file of its own.
std::string ResolveTarget(const std::string& path) {
    std::string current = path;
    // As many links as the kernel follows; past that, opening fails (ELOOP).
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size())
            break;
        target.resize(static_cast<size_t>(n));
        current = target[0] == '/' ? target : SplitPath(current).Folder + "/" + target;
    }
    return current;
}

bool RewriteInPlace(int fd, const std::string& content) {
    // Reserving first means a full disk fails here, before any byte changes.
    if (!content.empty()) {
        const int err = ::posix_fallocate(fd, 0, static_cast<off_t>(content.size()));
        if (err != 0) {
            errno = err;
            return false;
        }
    }
    if (::lseek(fd, 0, SEEK_SET) != 0 || !WriteAll(fd, content))
        return false;
    if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0)
        return false;
    return ::fsync(fd) == 0;
}

void SyncFolder(const std::string& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get()); // best effort: the rename itself has succeeded
}

// Waits for the lock. Where the file system keeps no locks, the file is
// read and saved unlocked, as it always was.
bool Lock(int fd, int operation) {
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR)
            return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
    }
    return true;
}

// Reads a regular file open as `fd` from its start, refusing one larger
// than `maxSize` by its size before a byte is read, and one that grows past
// it while being read.
bool ReadOpenFile(int fd, const struct stat& st, std::string& content, size_t maxSize) {
    content.clear();
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxSize) {
        errno = EFBIG;
        return false;
    }
    content.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            content.clear();
            return false;
        }
        if (n == 0)
            return true;
        if (content.size() + static_cast<size_t>(n) > maxSize) {
            content.clear();
            errno = EFBIG;
            return false;
        }
        content.append(buf, static_cast<size_t>(n));
        at += n;
    }
}

} // namespace

FileRead ReadWholeFile(const std::string& path, std::string& content, size_t maxSize) {
    content.clear();
    // Non-blocking, so that a FIFO in the file's place cannot stall the caller.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return FileRead::Failed;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return FileRead::Failed;
    }
    // Waits for a save in progress (UpdateFile), which may be rewriting the
    // file in place.
    if (!Lock(fd.get(), LOCK_SH))
        return FileRead::Failed;
    return ReadOpenFile(fd.get(), st, content, maxSize) ? FileRead::Ok : FileRead::Failed;
}

namespace {

// Puts `content` in place of `target`, which is open as `writable` (with
// its status `old`) when it exists; see ReplaceFile.
bool ReplaceOpenFile(const std::string& target, const UniqueFd& writable, const struct stat& old,
                     const std::string& content, mode_t newFileMode) {
    const bool exists = static_cast<bool>(writable);
    const auto [folder, name] = SplitPath(target);
    std::string tmpl = folder + "/." + name + ".XXXXXX";
    UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (!fd) {
        // A folder that allows no new entry may still hold a writable file.
        if (exists && (errno == EACCES || errno == EPERM || errno == EROFS))
            return RewriteInPlace(writable.get(), content);
        return false;
    }
    TempFileGuard guard(tmpl);

    if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
        // Replacing would hand the file to us; keep its owner by writing in place.
        fd.reset();
        ::unlink(tmpl.c_str());
        guard.release();
        return RewriteInPlace(writable.get(), content);
    }
    const mode_t mode = exists ? (old.st_mode & 07777) : (newFileMode & ~CurrentUmask() & 07777);
    if (::fchmod(fd.get(), mode) != 0 || !WriteAll(fd.get(), content) || ::fsync(fd.get()) != 0 ||
        !fd.close())
        return false;
    if (::rename(tmpl.c_str(), target.c_str()) != 0)
        return false;
    guard.release();
    SyncFolder(folder);
    return true;
}

// Opens the file for writing and gives its status; a missing file leaves
// `fd` empty with errno ENOENT. False for anything but a regular file.
bool OpenExisting(const std::string& target, int flags, UniqueFd& fd, struct stat& st) {
    fd.reset(::open(target.c_str(), flags | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return errno == ENOENT;
    if (::fstat(fd.get(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

} // namespace

bool ReplaceFile(const std::string& path, const std::string& content, mode_t newFileMode) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string target = ResolveTarget(path);
    // A file we could not write in place must not be replaced either.
    UniqueFd writable;
    struct stat old {};
    if (!OpenExisting(target, O_WRONLY, writable, old))
        return false;
    return ReplaceOpenFile(target, writable, old, content, newFileMode);
}

bool UpdateFile(const std::string& path, const std::function<bool(std::string&)>& change,
                mode_t newFileMode) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string target = ResolveTarget(path);
    for (;;) {
        UniqueFd fd;
        struct stat locked {};
        if (!OpenExisting(target, O_RDWR, fd, locked))
            return false;
        if (fd) {
            if (!Lock(fd.get(), LOCK_EX))
                return false;
            // A save that held the lock before us may have renamed its new
            // file into place: our lock is then on a file no longer there.
            struct stat now {};
            if (::stat(target.c_str(), &now) != 0) {
                if (errno == ENOENT)
                    continue;
                return false;
            }
            if (now.st_dev != locked.st_dev || now.st_ino != locked.st_ino)
                continue;
            // Its size and mode as the last save left them.
            if (::fstat(fd.get(), &locked) != 0)
                return false;
        }
        std::string content;
        if (fd && !ReadOpenFile(fd.get(), locked, content, MaxWholeFileSize))
            return false;
        if (!change(content)) {
            errno = 0;
            return false;
        }
        // The lock goes with the descriptor, after the new text is in place.
        return ReplaceOpenFile(target, fd, locked, content, newFileMode);
    }
}

} // namespace findaro
