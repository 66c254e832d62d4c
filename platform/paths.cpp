#include "platform/paths.h"

#include "platform/cp932.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zorven::platform {

std::string to_native(const std::string& dos) {
#ifdef _WIN32
    return dos;
#else
    std::string rest = dos;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (rest[0] != 'C' && rest[0] != 'c') return "";
        // C: alone and C:name stand for the root, as the path routines read them.
        rest = rest.substr(2);
        if (rest.empty() || rest[0] != '\\') rest = "\\" + rest;
    }
    for (char& c : rest) {
        if (c == '\\') c = '/';
    }
    return rest;
#endif
}

std::string from_native(const std::string& native) {
#ifdef _WIN32
    return native;
#else
    std::string out = native;
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    if (!out.empty() && out[0] == '\\') out = "C:" + out;
    return out;
#endif
}

namespace {

bool entry_exists(const std::string& native) {
    struct stat st {};
    return ::lstat(native.c_str(), &st) == 0;
}

}  // namespace

std::string find_native(const std::string& native) {
    if (native.empty() || entry_exists(native)) return native;
    std::string found;
    std::size_t at = 0;
    while (at < native.size()) {
        const std::size_t slash = native.find('/', at);
        const std::size_t end = slash == std::string::npos ? native.size() : slash;
        const std::string part = native.substr(at, end - at);
        if (!part.empty() && part != "." && part != ".." && !entry_exists(found + part)) {
            const std::optional<std::string> bytes = utf8_to_cp932(part);
            if (!bytes || *bytes == part || !entry_exists(found + *bytes)) {
                // Nothing of this name under either form: the rest cannot be there either.
                return found + native.substr(at);
            }
            found += *bytes;
        } else {
            found += part;
        }
        if (slash == std::string::npos) break;
        found += '/';
        at = slash + 1;
    }
    return found;
}

std::string decoded_native(const std::string& native) {
    if (valid_utf8(native)) return native;
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t slash = native.find('/', at);
        const std::string part = native.substr(at, slash == std::string::npos ? slash : slash - at);
        const std::optional<std::string> decoded =
            valid_utf8(part) ? std::nullopt : cp932_to_utf8_exact(part);
        out += decoded ? *decoded : part;
        if (slash == std::string::npos) return out;
        out += '/';
        at = slash + 1;
    }
}

std::vector<DirEntry> list_directory(const std::string& native_dir) {
    std::vector<DirEntry> out;
    const std::string dir = find_native(native_dir);
    DIR* d = dir.empty() ? nullptr : ::opendir(dir.c_str());
    if (d == nullptr) return out;
    const std::string base = dir.back() == '/' ? dir : dir + "/";
    std::vector<std::pair<std::string, std::string>> named;  // shown name, name on disk
    std::set<std::string> utf8_names;
    while (const dirent* e = ::readdir(d)) {
        const std::string raw = e->d_name;
        if (raw == "." || raw == "..") continue;
        if (valid_utf8(raw)) {
            utf8_names.insert(raw);
            named.emplace_back(raw, raw);
        } else if (std::optional<std::string> decoded = cp932_to_utf8_exact(raw)) {
            named.emplace_back(*decoded, raw);
        }
    }
    ::closedir(d);
    for (const auto& [name, raw] : named) {
        // A file found under its UTF-8 name hides the Shift-JIS one of the same name.
        if (name != raw && utf8_names.count(name) != 0) continue;
        struct stat st {};
        if (::stat((base + raw).c_str(), &st) != 0) continue;
        out.push_back({name, S_ISDIR(st.st_mode), S_ISREG(st.st_mode)});
    }
    return out;
}

bool readable_directory(const std::string& native) {
    if (native.empty()) return false;
    const std::string found = find_native(native);
    struct stat st {};
    return ::stat(found.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(found.c_str(), R_OK | X_OK) == 0;
}

int make_directories(const std::string& native) {
    if (native.empty()) return ENOENT;
    const std::string found = find_native(native);
    struct stat st {};
    if (::stat(found.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    // Each missing level in turn, from the top.
    for (std::size_t at = found.find('/', 1);; at = found.find('/', at + 1)) {
        const std::string level = found.substr(0, at);
        if (!level.empty() && ::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        if (at == std::string::npos) break;
    }
    if (::stat(found.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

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

int open_for_reading(const std::string& native) {
    return ::open(find_native(native).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
    Fd fd(open_for_reading(native));
    if (fd.get() < 0) return false;
    struct stat st {};
    return ::fstat(fd.get(), &st) == 0 && !S_ISDIR(st.st_mode);
}

FileRead read_whole_file(const std::string& native, std::size_t max_bytes) {
    FileRead r;
    if (native.empty()) {
        r.error = ENOENT;
        return r;
    }
    Fd fd(open_for_reading(native));
    if (fd.get() < 0) {
        r.error = errno;
        return r;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        r.error = errno;
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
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
