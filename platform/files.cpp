// SPDX-License-Identifier: MIT
// Reading and saving files: whole reads of regular files only (nothing else is even opened), and
// the save that keeps a file's permissions, owner and hard links, writes only what a truncate of
// it could, and leaves the file wholly old or wholly new however it is cut short (a journal of
// the old contents where it rewrites in place, locks against a second save at once, a sweep of
// whatever a killed save left).
#include "platform/paths.h"
#include "platform/services.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>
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
int open_found(const std::string& found) {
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

int open_regular(const std::string& native) {
    return open_found(find_native(native));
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

OpenedFile open_for_reading(const std::string& native) {
    OpenedFile f;
    if (native.empty()) return f;
    f.path = find_native(native);
    f.fd = open_found(f.path);
    return f;
}

int read_from(int fd, std::string& bytes, std::size_t max_bytes) {
    return read_all(fd, bytes, max_bytes);
}

namespace {

// Opens a regular file to read it, noting in r that it opened or why not (-1 then).
int open_to_read(const std::string& native, FileRead& r) {
    if (native.empty()) {
        r.error = ENOENT;
        return -1;
    }
    const int fd = open_regular(native);
    if (fd < 0) {
        r.error = errno;
        return -1;
    }
    r.opened = true;
    return fd;
}

}  // namespace

FileRead read_whole_file(const std::string& native, std::size_t max_bytes) {
    FileRead r;
    const Fd fd(open_to_read(native, r));
    if (fd.get() < 0) return r;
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

void sync_dir(const std::string& dir) {
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0) (void)flush(d.get(), dir);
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

// Copies `length` bytes from one file at `from_at` to another at `to_at`, a mebibyte a call, in
// the kernel where the file system allows it, else through a small buffer: the memory a copy
// takes does not grow with the file. A file that ends sooner (another process cut it) is copied
// to its end; `copied` tells how far the copy got.
int copy_range(int from, off_t from_at, int to, off_t to_at, off_t length, off_t& copied) {
    copied = 0;
    bool in_kernel = true;
    char buf[65536];
    while (copied < length) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(length - copied, 1 << 20));
        ssize_t n = 0;
        if (in_kernel) {
            off_t in = from_at + copied, out = to_at + copied;
            n = ::copy_file_range(from, &in, to, &out, want, 0);
            if (n < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                in_kernel = false;
                continue;
            }
        } else {
            n = ::pread(from, buf, std::min(want, sizeof buf), from_at + copied);
            if (n > 0) {
                if (const int err =
                        write_at(to, buf, static_cast<std::size_t>(n), to_at + copied)) {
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

// Whether a file could not be made because the process may not write the directory.
bool not_permitted(int err) {
    return err == EACCES || err == EPERM;
}

// --- Locks ---------------------------------------------------------------------------------
// A save holds a lock (flock) on the file it replaces, and on each file of its own it makes,
// for as long as it runs. The system lets go of a lock when its process ends, however it ends,
// so a file of a save that nobody holds is one that a killed save left behind.

// How long a save or a read waits for another save of the same file to end.
constexpr int lock_wait_ms = 10000;

// Takes a lock of the whole file, waiting at most wait_ms. Returns 0 when held, EWOULDBLOCK
// when another still holds it, or the errno where the file system has no locks.
int lock_file(int fd, int how, int wait_ms) {
    for (int waited = 0;;) {
        if (::flock(fd, how | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || waited >= wait_ms) return errno;
        ::usleep(2000);
        waited += 2;
    }
}

// --- The save's own files ------------------------------------------------------------------
// Each is named ".zorven-save-" and then:
// - six random characters: a file being written (the new contents beside the old file, or a
//   journal in the making);
// - six random characters and ".where" (in the player's data directory): the directory where a
//   running save has its new contents, so that a sweep finds them even where the program never
//   saves again;
// - "<device>-<inode>" (in the player's data directory): the journal of a file being rewritten
//   in place, holding its old contents, its name and what identifies it.
constexpr std::string_view save_prefix = ".zorven-save-";
constexpr std::string_view where_suffix = ".where";

bool random_part(std::string_view s) {
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

bool is_temp_name(std::string_view name) {
    return name.substr(0, save_prefix.size()) == save_prefix &&
           random_part(name.substr(save_prefix.size()));
}

bool is_where_name(std::string_view name) {
    if (name.substr(0, save_prefix.size()) != save_prefix || name.size() < where_suffix.size() ||
        name.substr(name.size() - where_suffix.size()) != where_suffix) {
        return false;
    }
    name.remove_prefix(save_prefix.size());
    name.remove_suffix(where_suffix.size());
    return random_part(name);
}

bool is_journal_name(std::string_view name) {
    if (name.substr(0, save_prefix.size()) != save_prefix) return false;
    name.remove_prefix(save_prefix.size());
    const auto dash = name.find('-');
    const auto digits = [](std::string_view s) {
        return !s.empty() &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string_view::npos && digits(name.substr(0, dash)) &&
           digits(name.substr(dash + 1));
}

// A new empty file in dir named by the rules above, readable and writable by this process
// alone, and locked before anything is written to it; -1 with errno when none can be made. A
// sweep may take the new file between its creation and the lock: then another one is made.
int make_locked(const std::string& dir, std::string_view suffix, std::string& name) {
    for (int tries = 0; tries < 100; ++tries) {
        name = dir + "/" + std::string(save_prefix) + "XXXXXX" + std::string(suffix);
        const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        struct stat by_fd {
        }, by_name{};
        if (::fstat(fd, &by_fd) == 0 && ::lstat(name.c_str(), &by_name) == 0 &&
            same_file(by_fd, by_name)) {
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Opens a file of a save for reading: only a regular file under that very name (no link
// followed), looked at before it is opened, so that a FIFO or device of such a name is never
// opened. -1 otherwise.
int open_save_file(const std::string& path) {
    struct stat seen {
    }, st{};
    if (::lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !same_file(st, seen))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes a file of a save that no process holds: a regular file under its name, its lock
// free. before_removal sees it first, still locked (a marker's directory is swept then).
void remove_if_left(const std::string& path,
                    const std::function<void(int)>& before_removal = nullptr) {
    const Fd fd(open_save_file(path));
    struct stat st {
    }, by_name{};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
    if (::lstat(path.c_str(), &by_name) != 0 || !same_file(st, by_name)) return;
    if (before_removal) before_removal(fd.get());
    ::unlink(path.c_str());
}

// The names in a directory that pass a test, or none when it cannot be read.
std::vector<std::string> names_in(const std::string& dir,
                                  const std::function<bool(std::string_view)>& wanted) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d)) {
        if (wanted(e->d_name)) names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

// Removes the files of saves in a directory that were killed before they renamed them.
void sweep_temps(const std::string& dir) {
    for (const std::string& n : names_in(dir, is_temp_name)) remove_if_left(dir + "/" + n);
}

// --- Journals ------------------------------------------------------------------------------
// A file rewritten in place has its old contents kept first in a journal in the player's data
// directory, named after the file's device and inode so that a read of any of its names finds
// it. The journal is written under a temporary name, flushed and renamed into place before the
// file is touched, so a journal under its own name is whole; it goes once the new contents are
// on the disk. Found later with the file's lock free, it means a save was killed part-way: its
// old contents go back into the file. It begins with a header:
//   "ZORVEN SAVE 1\n" device inode birth-seconds birth-nanoseconds size path-length "\n" path
// the size in 20 digits, so that it can be set once the contents are copied.

struct Journal {
    std::uintmax_t dev = 0;
    std::uintmax_t ino = 0;
    std::intmax_t born_s = 0;  // birth time, 0 where the file system keeps none
    std::intmax_t born_ns = 0;
    std::uintmax_t size = 0;  // of the old contents
    std::string target;       // the file's path when the journal was written
    off_t data_at = 0;        // where the old contents begin
};

constexpr std::string_view journal_magic = "ZORVEN SAVE 1\n";

// A file's identity: device, inode and, where the file system keeps one, its birth time, which
// tells a file from a later one that got the same inode number.
void identify(int fd, Journal& j) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        j.dev = st.st_dev;
        j.ino = st.st_ino;
    }
    j.born_s = j.born_ns = 0;
#ifdef STATX_BTIME
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        j.born_s = sx.stx_btime.tv_sec;
        j.born_ns = sx.stx_btime.tv_nsec;
    }
#endif
}

std::string journal_path(const std::string& jdir, std::uintmax_t dev, std::uintmax_t ino) {
    return jdir + "/" + std::string(save_prefix) + std::to_string(dev) + "-" + std::to_string(ino);
}

std::string journal_header(const Journal& j) {
    char size[32];
    std::snprintf(size, sizeof size, "%020ju", j.size);
    return std::string(journal_magic) + std::to_string(j.dev) + " " + std::to_string(j.ino) + " " +
           std::to_string(j.born_s) + " " + std::to_string(j.born_ns) + " " + size + " " +
           std::to_string(j.target.size()) + "\n" + j.target;
}

// Reads a journal's header; false when it is none (the file is then of no use).
bool read_journal(int fd, Journal& j) {
    std::string head(journal_magic.size() + 128 + PATH_MAX, '\0');
    const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
    if (n < 0) return false;
    head.resize(static_cast<std::size_t>(n));
    if (head.compare(0, journal_magic.size(), journal_magic) != 0) return false;
    const auto eol = head.find('\n', journal_magic.size());
    if (eol == std::string::npos) return false;
    std::size_t path_size = 0;
    int used = 0;
    if (std::sscanf(head.c_str() + journal_magic.size(), "%ju %ju %jd %jd %ju %zu\n%n", &j.dev,
                    &j.ino, &j.born_s, &j.born_ns, &j.size, &path_size, &used) != 6 ||
        journal_magic.size() + static_cast<std::size_t>(used) != eol + 1 ||
        eol + 1 + path_size > head.size()) {
        return false;
    }
    j.target = head.substr(eol + 1, path_size);
    j.data_at = static_cast<off_t>(eol + 1 + path_size);
    struct stat st {};
    return ::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) ==
                                        static_cast<std::uintmax_t>(j.data_at) + j.size;
}

// Whether a journal was written for the open file: the same device and inode, and the same
// birth where both have one; where the file system keeps none, the file must also still be
// under the name the journal was written for, so that a later file that got the inode number
// of a removed one is never given its contents.
bool journal_is_for(const Journal& j, int fd) {
    Journal now;
    identify(fd, now);
    if (now.dev != j.dev || now.ino != j.ino) return false;
    if (j.born_s != 0 || j.born_ns != 0) {
        return (now.born_s == 0 && now.born_ns == 0) ||
               (now.born_s == j.born_s && now.born_ns == j.born_ns);
    }
    struct stat st {};
    return ::stat(j.target.c_str(), &st) == 0 && st.st_dev == j.dev && st.st_ino == j.ino;
}

// Puts the old contents kept in a journal back into the file, on the disk.
int put_back(int journal, const Journal& j, int fd, const std::string& path) {
    off_t put = 0;
    const auto size = static_cast<off_t>(j.size);
    int err = copy_range(journal, j.data_at, fd, 0, size, put);
    if (err == 0 && put != size) err = EIO;
    if (err == 0 && ::ftruncate(fd, size) != 0) err = errno;
    if (err == 0) err = flush(fd, path);
    return err;
}

// The player's data directory, where journals and the ".where" markers are kept.
std::string journal_dir() {
    return to_native(app_dir());
}

// With the file's lock held, writable through fd: a journal of it that a killed save left is
// put back into it and removed, and a journal that is of no use (another file's, or not one at
// all) is removed. Returns 0, or the errno where the old contents could not be put back (the
// journal then stays for a later read or start).
int settle_locked(int fd, const std::string& path, const std::string& jdir) {
    Journal me;
    identify(fd, me);
    const std::string jpath = journal_path(jdir, me.dev, me.ino);
    const Fd journal(open_save_file(jpath));
    // No journal this process can read: none of its saves was cut short.
    if (journal.get() < 0) return 0;
    Journal j;
    if (read_journal(journal.get(), j) && journal_is_for(j, fd)) {
        if (const int err = put_back(journal.get(), j, fd, path); err != 0) return err;
    }
    ::unlink(jpath.c_str());
    sync_dir(jdir);
    return 0;
}

// Opens the same file as an open descriptor for writing (through /proc, which names the very
// file, else by its name, checked to be the same file).
int reopen_for_writing(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int w = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (w < 0 && errno == ENOENT) {
        w = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (w < 0) return -1;
    struct stat a {
    }, b{};
    if (::fstat(fd, &a) != 0 || ::fstat(w, &b) != 0 || !same_file(a, b) || !S_ISREG(b.st_mode)) {
        ::close(w);
        errno = ENODEV;
        return -1;
    }
    return w;
}

// A journal found in the data directory when no save of its file runs: its file gets its old
// contents back (or, where the file is gone or another, the journal goes). A file whose lock is
// held is being saved, and its journal stays; so does one that cannot be written now, whose
// reads give the journal's contents meanwhile.
void settle_journal(const std::string& jdir, const std::string& jpath) {
    Journal j;
    {
        const Fd journal(open_save_file(jpath));
        if (journal.get() < 0) return;
        if (!read_journal(journal.get(), j)) {
            remove_if_left(jpath);
            return;
        }
    }
    const Fd file(open_regular(j.target));
    if (file.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) ::unlink(jpath.c_str());
        return;
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;
    if (!journal_is_for(j, file.get())) {
        ::unlink(jpath.c_str());
        return;
    }
    const Fd w(reopen_for_writing(file.get(), j.target));
    if (w.get() >= 0) (void)settle_locked(w.get(), j.target, jdir);
}

// Everything that killed saves left: in the data directory their files being written and their
// journals, and in each directory a ".where" marker names, their new contents; then in dir (the
// directory of the file about to be saved) what saves of any version left there.
void sweep_saves(const std::string& jdir, const std::string& dir) {
    if (!jdir.empty()) {
        // One reading of the data directory for all three kinds.
        const auto of_a_save = [](std::string_view n) {
            return is_temp_name(n) || is_where_name(n) || is_journal_name(n);
        };
        for (const std::string& n : names_in(jdir, of_a_save)) {
            const std::string path = jdir + "/" + n;
            if (is_temp_name(n)) {
                remove_if_left(path);
            } else if (is_where_name(n)) {
                remove_if_left(path, [](int fd) {
                    std::string where;
                    if (read_all(fd, where, PATH_MAX) == 0 && !where.empty()) sweep_temps(where);
                });
            } else {
                settle_journal(jdir, path);
            }
        }
    }
    if (!dir.empty() && dir != jdir) sweep_temps(dir);
}

// A ".where" marker in the data directory naming the directory of a save's new contents, for
// as long as the save runs. Where the data directory cannot take it, the save goes on without:
// a later save into the same directory still finds what it leaves.
class WhereMarker {
public:
    WhereMarker(const std::string& jdir, const std::string& dir) {
        if (jdir.empty() || dir == jdir || make_directories(jdir) != 0) return;
        fd_ = make_locked(jdir, where_suffix, name_);
        if (fd_ >= 0) (void)write_at(fd_, dir.data(), dir.size(), 0);
    }
    WhereMarker(const WhereMarker&) = delete;
    WhereMarker& operator=(const WhereMarker&) = delete;
    ~WhereMarker() {
        if (fd_ < 0) return;
        ::unlink(name_.c_str());
        ::close(fd_);
    }

private:
    int fd_ = -1;
    std::string name_;
};

// A file rewritten in place, as a truncate of it would be: every name of it sees the new
// contents, and it keeps its owner, group and permissions. Its old contents go first into a
// journal (no more than the file held when it was opened, as another process may go on growing
// it, and at most max_old_bytes, else the save is refused as a read of the file would be),
// which is on the disk under its own name before the file is touched. A failed rewrite puts
// them back; a killed one leaves the journal for the next read, save or start.
int rewrite_in_place(const std::string& target, const std::string& jdir, const struct stat& was,
                     const std::string& bytes, std::size_t max_old_bytes) {
    Fd fd(::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno;
    // Another file took the name meanwhile: nothing is written.
    if (!same_file(st, was) || !S_ISREG(st.st_mode)) return EAGAIN;
    if (static_cast<std::uintmax_t>(st.st_size) > max_old_bytes) return EFBIG;
    if (jdir.empty()) return ENOENT;
    if (const int err = make_directories(jdir); err != 0) return err;

    Journal j;
    identify(fd.get(), j);
    j.size = static_cast<std::uintmax_t>(st.st_size);
    j.target = target;
    std::string temp;
    const Fd journal(make_locked(jdir, "", temp));
    if (journal.get() < 0) return errno;
    const std::string jpath = journal_path(jdir, j.dev, j.ino);
    off_t kept = 0;
    int err = copy_range(fd.get(), 0, journal.get(), static_cast<off_t>(journal_header(j).size()),
                         st.st_size, kept);
    if (err == 0) {
        j.size = static_cast<std::uintmax_t>(kept);
        const std::string header = journal_header(j);
        err = write_at(journal.get(), header.data(), header.size(), 0);
        j.data_at = static_cast<off_t>(header.size());
    }
    if (err == 0) err = flush(journal.get(), temp);
    if (err == 0) err = announce("rename", temp, jpath);
    if (err == 0 && ::rename(temp.c_str(), jpath.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return err;
    }
    sync_dir(jdir);

    err = announce("rewrite", target);
    if (err == 0) err = overwrite(fd.get(), target, bytes.data(), bytes.size());
    // The journal stays where even the old contents cannot be put back.
    if (err != 0 && put_back(journal.get(), j, fd.get(), target) != 0) return err;
    ::unlink(jpath.c_str());
    sync_dir(jdir);
    return err;
}

// The new contents beside the old file (or where none is), renamed over it in one step. Where
// the directory takes no new file, or a new file could not keep the old one's owner and group,
// an existing file is rewritten in place instead, as a truncate would, which keeps both.
int save_by_rename(const std::string& target, const std::string& dir, const std::string& jdir,
                   const struct stat* was, const std::string& bytes, std::size_t max_old_bytes) {
    const WhereMarker marker(jdir, dir);
    std::string temp;
    Fd fd(make_locked(dir, "", temp));
    if (fd.get() < 0) {
        if (was != nullptr && not_permitted(errno)) {
            return rewrite_in_place(target, jdir, *was, bytes, max_old_bytes);
        }
        return errno;
    }
    if (was != nullptr && ::fchown(fd.get(), was->st_uid, was->st_gid) != 0) {
        ::unlink(temp.c_str());
        fd.close();
        return rewrite_in_place(target, jdir, *was, bytes, max_old_bytes);
    }
    // After the owner: a change of owner clears set-user-ID and set-group-ID.
    (void)::fchmod(fd.get(), was != nullptr ? was->st_mode & 07777 : new_file_mode());
    int err = write_at(fd.get(), bytes.data(), bytes.size(), 0);
    if (err == 0) err = flush(fd.get(), temp);
    if (err == 0) err = announce("rename", temp, target);
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return err;
    }
    // Closed only once renamed, so that no sweep takes it for a leftover before.
    // Its write errors were the flush's to tell.
    (void)fd.close();
    // The rename itself reaches the disk with the directory; failing that is not a lost save.
    sync_dir(dir);
    return 0;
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

void recover_saves() {
    sweep_saves(journal_dir(), {});
}

FileRead read_saved_file(const std::string& native, std::size_t max_bytes) {
    FileRead r;
    const Fd fd(open_to_read(native, r));
    if (fd.get() < 0) return r;
    // A journal of the file means a save of it runs (its lock held: wait for it) or was killed
    // (its lock free: put the old contents back).
    Journal me;
    identify(fd.get(), me);
    const std::string jdir = journal_dir();
    const std::string jpath = journal_path(jdir, me.dev, me.ino);
    struct stat st {};
    if (!jdir.empty() && ::stat(jpath.c_str(), &st) == 0 &&
        lock_file(fd.get(), LOCK_EX, lock_wait_ms) != EWOULDBLOCK) {
        const Fd w(reopen_for_writing(fd.get(), find_native(native)));
        if (w.get() < 0 || settle_locked(w.get(), native, jdir) != 0) {
            // It cannot be written now: the old contents are read from the journal instead.
            const Fd journal(open_save_file(jpath));
            Journal j;
            if (journal.get() >= 0 && read_journal(journal.get(), j) &&
                journal_is_for(j, fd.get())) {
                if (j.size > max_bytes) {
                    r.error = EFBIG;
                    return r;
                }
                ::lseek(journal.get(), j.data_at, SEEK_SET);
                r.error = read_all(journal.get(), r.bytes, max_bytes);
                return r;
            }
        }
    }
    // Read while no in-place save of ours writes it.
    (void)lock_file(fd.get(), LOCK_SH, lock_wait_ms);
    r.error = read_all(fd.get(), r.bytes, max_bytes);
    return r;
}

int replace_file(const std::string& native, const std::string& bytes, std::size_t max_old_bytes) {
    if (native.empty()) return ENOENT;
    if (native.back() == '/') return EISDIR;

    // Replace what a symbolic link points to, not the link.
    std::string target;
    if (const int err = follow_links(find_native(native), target); err != 0) return err;
    // The journal names the file by an absolute path, for a start in another directory.
    if (target[0] != '/') {
        std::error_code ec;
        target = (std::filesystem::current_path(ec) / target).string();
    }
    const auto slash = target.rfind('/');
    const std::string dir = slash == 0 ? "/" : target.substr(0, slash);
    const std::string jdir = journal_dir();
    sweep_saves(jdir, dir);

    // Another save may replace the file between the look at it and its lock: then the new one
    // is looked at again.
    for (int tries = 0; tries < 100; ++tries) {
        // Only a regular file is replaced, or one created where none is: a directory, device,
        // FIFO or socket of that name (or behind that link) is left alone.
        struct stat st {};
        const bool exists = ::stat(target.c_str(), &st) == 0;
        if (!exists && errno != ENOENT) return errno;
        if (exists && S_ISDIR(st.st_mode)) return EISDIR;
        if (exists && !S_ISREG(st.st_mode)) return ENODEV;
        if (!exists) return save_by_rename(target, dir, jdir, nullptr, bytes, max_old_bytes);

        // A file is written only where a truncate of it would be: opening it for writing asks
        // the system exactly that, with the process's own rights (root may write a read-only
        // file; no one may write a file on a read-only file system).
        const Fd w(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        if (w.get() < 0) return errno;
        // One save of a file at a time, so that two at once never mix: the second waits.
        if (const int err = lock_file(w.get(), LOCK_EX, lock_wait_ms); err == EWOULDBLOCK) {
            return err;
        }
        struct stat now {};
        if (::fstat(w.get(), &now) != 0) return errno;
        if (!S_ISREG(now.st_mode)) return ENODEV;
        if (::stat(target.c_str(), &st) != 0 || !same_file(st, now)) continue;
        // What a killed save left of this file goes back first, so that the file is whole
        // before it is kept again.
        if (const int err = settle_locked(w.get(), target, jdir); err != 0) return err;
        if (::fstat(w.get(), &st) != 0) return errno;
        if (st.st_nlink > 1) return rewrite_in_place(target, jdir, st, bytes, max_old_bytes);
        return save_by_rename(target, dir, jdir, &st, bytes, max_old_bytes);
    }
    return EAGAIN;
}

}  // namespace zorven::platform
