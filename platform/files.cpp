// Reading and saving files: whole reads of regular files only (nothing else is even opened), and
// the one-step replace that keeps a file's permissions, owner and hard links.
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#endif

namespace zorven::platform {

namespace {

// Closes a descriptor on every path out of a routine.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports the result: a write error may show only here.
    int close() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

constexpr int read_flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

// Opens a path for reading with no symbolic link followed anywhere on it (a link gives ELOOP),
// where the kernel can (openat2); -1 with ENOSYS where it cannot. O_NONBLOCK: a FIFO swapped in
// at the last moment does not block the open.
int open_with_no_link(const std::string& path) {
#if defined(__linux__) && defined(SYS_openat2)
    struct open_how how {};
    how.flags = read_flags;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    // A sandbox that forbids the call answers EPERM, which a read-only open never does.
    if (fd < 0 && errno == EPERM) errno = ENOSYS;
    return static_cast<int>(fd);
#else
    (void)path;
    errno = ENOSYS;
    return -1;
#endif
}

// Opens a regular file for reading, and nothing else. What the name is, links followed as an
// open would follow them, is looked at first (stat, no open): a directory gives EISDIR, a
// device, FIFO or socket ENODEV, and neither is opened. The open itself follows no link: a path
// with none opens as it is; one with links is resolved to its real path, which must still be
// that same regular file, and that is opened (with no link anywhere where the kernel can, else
// none on its last part). What opened must be the file looked at (ENODEV otherwise). So a link
// changed between the look and the open cannot lead the open to a device. Returns the
// descriptor, or -1 and errno.
int open_regular(const std::string& native) {
    const std::string found = find_native(native);
    struct stat seen {};
    if (::stat(found.c_str(), &seen) != 0) return -1;
    if (!S_ISREG(seen.st_mode)) {
        errno = S_ISDIR(seen.st_mode) ? EISDIR : ENODEV;
        return -1;
    }
    int fd = open_with_no_link(found);
    if (fd < 0 && (errno == ELOOP || errno == ENOSYS)) {
        const bool has_openat2 = errno == ELOOP;
        char* resolved = ::realpath(found.c_str(), nullptr);
        if (resolved == nullptr) return -1;
        const std::string real = resolved;
        std::free(resolved);
        struct stat st {};
        if (::lstat(real.c_str(), &st) != 0) return -1;
        if (!S_ISREG(st.st_mode) || !same_file(st, seen)) {
            errno = ENODEV;
            return -1;
        }
        fd = has_openat2 ? open_with_no_link(real) : ::open(real.c_str(), read_flags);
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !same_file(st, seen)) {
        ::close(fd);
        errno = ENODEV;
        return -1;
    }
    return fd;
}

// Reads from the descriptor's offset to the end into bytes. Returns 0, EFBIG past max_bytes, or
// the errno of a failed read.
int read_all(int fd, std::string& bytes, std::size_t max_bytes) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) return EFBIG;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

bool opens_for_reading(const std::string& native) {
    if (native.empty()) return false;
    const Fd fd(open_regular(native));
    return fd.get() >= 0;
}

FileRead read_whole_file(const std::string& native, std::size_t max_bytes) {
    FileRead r;
    if (native.empty()) {
        r.error = ENOENT;
        return r;
    }
    const Fd fd(open_regular(native));
    if (fd.get() < 0) {
        r.error = errno;
        return r;
    }
    r.opened = true;
    r.error = read_all(fd.get(), r.bytes, max_bytes);
    return r;
}

namespace {

// The permissions a newly created file gets: 0666 less the process's umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Makes the open file hold exactly bytes, on the disk.
int overwrite(int fd, const std::string& bytes) {
    int err = ::lseek(fd, 0, SEEK_SET) < 0 ? errno : write_all(fd, bytes);
    if (err == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) err = errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    return err;
}

// A new file in dir holding bytes, flushed to the disk and closed; its name goes to temp. It
// takes the owner and group of `owner` (when given) as far as the process may set them (a user
// may still give a file to a group of its own), then the permissions mode, which a change of
// owner would clear of set-user-ID; some file systems have neither, which is no reason to
// refuse the save. On failure nothing is left behind.
int write_beside(const std::string& dir, const std::string& bytes, std::string& temp, mode_t mode,
                 const struct stat* owner) {
    temp = dir + "/.zorven-save-XXXXXX";
    Fd fd(::mkstemp(temp.data()));
    if (fd.get() < 0) return errno;
    if (owner != nullptr && ::fchown(fd.get(), owner->st_uid, owner->st_gid) != 0) {
        (void)::fchown(fd.get(), static_cast<uid_t>(-1), owner->st_gid);
    }
    (void)::fchmod(fd.get(), mode);
    int err = write_all(fd.get(), bytes);
    if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
    if (err == 0 && fd.close() != 0) err = errno;
    if (err != 0) ::unlink(temp.c_str());
    return err;
}

void sync_dir(const std::string& dir) {
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0) ::fsync(d.get());
}

// A file with more than one name is rewritten in place, so that every name keeps seeing it.
// A complete, flushed copy of its old contents is made beside it first: should the rewrite
// fail, the old contents are put back, and a crash half-way leaves that copy on the disk.
int rewrite_in_place(const std::string& target, const std::string& dir, const struct stat& was,
                     const std::string& bytes) {
    Fd fd(::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno;
    // Another file took the name meanwhile: nothing is written.
    if (st.st_dev != was.st_dev || st.st_ino != was.st_ino || !S_ISREG(st.st_mode)) return EAGAIN;

    std::string old;
    if (const int err = read_all(fd.get(), old, static_cast<std::size_t>(-1)); err != 0) return err;
    std::string backup;
    // Readable by this process alone: the old contents may be another user's.
    if (const int err = write_beside(dir, old, backup, 0600, nullptr); err != 0) return err;

    const int err = overwrite(fd.get(), bytes);
    if (err != 0 && overwrite(fd.get(), old) != 0) return err;  // the copy beside stays
    ::unlink(backup.c_str());
    sync_dir(dir);
    return err;
}

}  // namespace

int replace_file(const std::string& native, const std::string& bytes) {
    if (native.empty()) return ENOENT;
    if (native.back() == '/') return EISDIR;

    // Replace what a symbolic link points to, not the link.
    std::string target = find_native(native);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    // Only a regular file is replaced, or one created where none is: a directory, device, FIFO
    // or socket of that name (or behind that link) is left alone.
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists && S_ISDIR(st.st_mode)) return EISDIR;
    if (exists && !S_ISREG(st.st_mode)) return ENODEV;

    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : target.substr(0, slash);
    if (exists && st.st_nlink > 1) return rewrite_in_place(target, dir, st, bytes);

    // The new contents beside the old file, renamed over it in one step.
    std::string temp;
    const mode_t mode = exists ? st.st_mode & 07777 : new_file_mode();
    if (const int err = write_beside(dir, bytes, temp, mode, exists ? &st : nullptr); err != 0) {
        return err;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return err;
    }
    // The rename itself reaches the disk with the directory; failing that is not a lost save.
    sync_dir(dir);
    return 0;
}

}  // namespace zorven::platform
