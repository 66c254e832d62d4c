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
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.error = errno;
            return r;
        }
        if (n == 0) return r;
        if (r.bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
            r.error = EFBIG;
            return r;
        }
        r.bytes.append(buf, static_cast<std::size_t>(n));
    }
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
    mode_t mode = new_file_mode();
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        mode = st.st_mode & 07777;
    }

    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : target.substr(0, slash);
    std::string temp = dir + "/.zorven-save-XXXXXX";
    Fd fd(::mkstemp(temp.data()));
    if (fd.get() < 0) return errno;

    // Some file systems have no permissions to set; that is no reason to refuse the save.
    (void)::fchmod(fd.get(), mode);
    int err = write_all(fd.get(), bytes);
    if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
    if (err == 0 && fd.close() != 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return err;
    }

    // The rename itself reaches the disk with the directory; failing that is not a lost save.
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0) ::fsync(d.get());
    return 0;
}

}  // namespace zorven::platform
