// Reading and saving files: whole reads of regular files only (nothing else is even opened), and
// the one-step replace that keeps a file's permissions, owner and hard links, and writes only what
// a truncate of it could.
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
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

SaveStepHandler& step_handler() {
    static SaveStepHandler h;
    return h;
}

// Tells the test seam of a step a save is about to take; its answer, when not 0, is the step's
// failure.
int announce(const char* op, const std::string& path, const std::string& to = {}) {
    const SaveStepHandler& h = step_handler();
    return h ? h(SaveStep{op, path, to}) : 0;
}

// Flushes an open file (or directory) to the disk.
int flush(int fd, const std::string& path) {
    if (const int err = announce("fsync", path); err != 0) return err;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// The permissions a newly created file gets: 0666 less the process's umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

int write_at(int fd, const char* data, std::size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return 0;
}

// Makes the open file hold exactly these bytes, on the disk.
int overwrite(int fd, const std::string& path, const char* data, std::size_t size) {
    int err = write_at(fd, data, size, 0);
    if (err == 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0) err = errno;
    if (err == 0) err = flush(fd, path);
    return err;
}

// Copies the first `length` bytes of one file to the start of another, a mebibyte a call, in
// the kernel where the file system allows it, else through a small buffer: the memory a copy
// takes does not grow with the file. A file that ends sooner (another process cut it) is copied
// to its end; `copied` tells how far the copy got.
int copy_start(int from, int to, off_t length, off_t& copied) {
    copied = 0;
    bool in_kernel = true;
    char buf[65536];
    while (copied < length) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(length - copied, 1 << 20));
        ssize_t n = 0;
        if (in_kernel) {
            off_t in = copied, out = copied;
            n = ::copy_file_range(from, &in, to, &out, want, 0);
            if (n < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                in_kernel = false;
                continue;
            }
        } else {
            n = ::pread(from, buf, std::min(want, sizeof buf), copied);
            if (n > 0) {
                if (const int err = write_at(to, buf, static_cast<std::size_t>(n), copied)) {
                    return err;
                }
            }
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        copied += n;
    }
    return 0;
}

// The first `length` bytes of an open file (fewer if it ends sooner) into memory.
int read_start(int fd, off_t length, std::string& bytes) {
    bytes.resize(static_cast<std::size_t>(length));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return 0;
}

// A new empty file in dir, readable and writable by this process alone, its name in temp; -1
// with errno when none can be made.
int make_beside(const std::string& dir, std::string& temp) {
    temp = dir + "/.zorven-save-XXXXXX";
    return ::mkostemp(temp.data(), O_CLOEXEC);
}

// Whether a file could not be made because the process may not write the directory.
bool not_permitted(int err) {
    return err == EACCES || err == EPERM;
}

void sync_dir(const std::string& dir) {
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0) (void)flush(d.get(), dir);
}

// A file rewritten in place, as a truncate of it would be: every name of it sees the new
// contents, and it keeps its owner, group and permissions. Its old contents are kept first, no
// more than the file held when it was opened (another process may go on growing it) and at most
// max_old_bytes, else the save is refused as a read of the file would be: in a flushed copy
// beside it, which a crash half-way leaves on the disk, or in memory where the directory takes
// no new file. A failed rewrite puts them back.
int rewrite_in_place(const std::string& target, const std::string& dir, const struct stat& was,
                     const std::string& bytes, std::size_t max_old_bytes) {
    Fd fd(::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno;
    // Another file took the name meanwhile: nothing is written.
    if (st.st_dev != was.st_dev || st.st_ino != was.st_ino || !S_ISREG(st.st_mode)) return EAGAIN;
    if (static_cast<std::uintmax_t>(st.st_size) > max_old_bytes) return EFBIG;

    std::string backup;
    Fd copy(make_beside(dir, backup));
    off_t kept = 0;
    std::string in_memory;
    if (copy.get() >= 0) {
        int err = copy_start(fd.get(), copy.get(), st.st_size, kept);
        if (err == 0) err = flush(copy.get(), backup);
        if (err != 0) {
            ::unlink(backup.c_str());
            return err;
        }
    } else if (!not_permitted(errno)) {
        return errno;
    } else if (const int err = read_start(fd.get(), st.st_size, in_memory); err != 0) {
        return err;
    }

    int err = announce("rewrite", target);
    if (err == 0) err = overwrite(fd.get(), target, bytes.data(), bytes.size());
    if (err != 0) {
        int back = 0;
        if (copy.get() >= 0) {
            off_t put = 0;
            back = copy_start(copy.get(), fd.get(), kept, put);
            if (back == 0 && ::ftruncate(fd.get(), put) != 0) back = errno;
            if (back == 0) back = flush(fd.get(), target);
        } else {
            back = overwrite(fd.get(), target, in_memory.data(), in_memory.size());
        }
        if (back != 0) return err;  // the copy beside stays
    }
    if (copy.get() >= 0) {
        ::unlink(backup.c_str());
        sync_dir(dir);
    }
    return err;
}

// The file a path names once the symbolic links of its last part are followed, whether that
// file exists yet or not: a save onto a dangling link creates the file the link points to.
int follow_links(std::string path, std::string& file) {
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            file = path;
            return 0;
        }
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) == to.size()) return ENAMETOOLONG;
        to.resize(static_cast<std::size_t>(n));
        // A relative link is read from the directory that holds it.
        const auto slash = path.rfind('/');
        if (to.empty() || to[0] != '/') {
            to = slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
        }
        path = to;
    }
    return ELOOP;
}

}  // namespace

void set_save_step_handler(SaveStepHandler handler) {
    step_handler() = std::move(handler);
}

int replace_file(const std::string& native, const std::string& bytes, std::size_t max_old_bytes) {
    if (native.empty()) return ENOENT;
    if (native.back() == '/') return EISDIR;

    // Replace what a symbolic link points to, not the link.
    std::string target;
    if (const int err = follow_links(find_native(native), target); err != 0) return err;
    // Only a regular file is replaced, or one created where none is: a directory, device, FIFO
    // or socket of that name (or behind that link) is left alone.
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists && S_ISDIR(st.st_mode)) return EISDIR;
    if (exists && !S_ISREG(st.st_mode)) return ENODEV;

    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : target.substr(0, slash);
    if (exists) {
        // A file is written only where a truncate of it would be: opening it for writing asks
        // the system exactly that, with the process's own rights (root may write a read-only
        // file; no one may write a file on a read-only file system).
        if (Fd w(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)); w.get() < 0) {
            return errno;
        }
        if (st.st_nlink > 1) return rewrite_in_place(target, dir, st, bytes, max_old_bytes);
    }

    // The new contents beside the old file, renamed over it in one step. Where the directory
    // takes no new file, or a new file could not keep the old one's owner and group, the file
    // is rewritten in place instead, as a truncate would, which keeps both.
    std::string temp;
    Fd fd(make_beside(dir, temp));
    if (fd.get() < 0) {
        if (exists && not_permitted(errno)) {
            return rewrite_in_place(target, dir, st, bytes, max_old_bytes);
        }
        return errno;
    }
    if (exists && ::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
        fd.close();
        ::unlink(temp.c_str());
        return rewrite_in_place(target, dir, st, bytes, max_old_bytes);
    }
    // After the owner: a change of owner clears set-user-ID and set-group-ID.
    (void)::fchmod(fd.get(), exists ? st.st_mode & 07777 : new_file_mode());
    int err = write_at(fd.get(), bytes.data(), bytes.size(), 0);
    if (err == 0) err = flush(fd.get(), temp);
    if (err == 0 && fd.close() != 0) err = errno;
    if (err == 0) err = announce("rename", temp, target);
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return err;
    }
    // The rename itself reaches the disk with the directory; failing that is not a lost save.
    sync_dir(dir);
    return 0;
}

}  // namespace zorven::platform
