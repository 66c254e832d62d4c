// SPDX-License-Identifier: MIT
// Directories: listing their entries as the program names them, telling whether one can be
// entered, and creating the player's own.
#include "platform/cp932.h"
#include "platform/paths.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace zorven::platform {

std::vector<DirEntry> list_directory(const std::string& native_dir) {
    std::vector<DirEntry> out;
    const std::string dir = find_native(native_dir);
    DIR* d = dir.empty() ? nullptr : ::opendir(dir.c_str());
    if (d == nullptr) return out;
    // One reading of the directory; the kind of most entries comes with it, and only a link or
    // an entry of unknown kind is examined (relative to the open directory, without building its
    // path), so a directory of a hundred thousand files lists in a few tens of milliseconds.
    struct Named {
        std::string name;  // as shown
        std::string raw;   // as on disk, when it differs
        unsigned char type;
    };
    std::vector<Named> named;
    bool any_decoded = false;
    while (const dirent* e = ::readdir(d)) {
        std::string raw = e->d_name;
        if (raw == "." || raw == "..") continue;
        if (valid_utf8(raw)) {
            named.push_back({std::move(raw), {}, e->d_type});
        } else if (std::optional<std::string> decoded = cp932_to_utf8_exact(raw)) {
            named.push_back({std::move(*decoded), std::move(raw), e->d_type});
            any_decoded = true;
        }
    }
    // A file found under its UTF-8 name hides the Shift-JIS one of the same name.
    std::unordered_set<std::string> utf8_names;
    if (any_decoded) {
        for (const Named& n : named) {
            if (n.raw.empty()) utf8_names.insert(n.name);
        }
    }
    out.reserve(named.size());
    for (Named& n : named) {
        if (!n.raw.empty() && utf8_names.count(n.name) != 0) continue;
        const std::string& on_disk = n.raw.empty() ? n.name : n.raw;
        bool directory = n.type == DT_DIR;
        bool regular = n.type == DT_REG;
        if (!directory && !regular) {
            struct stat st {};
            if (::fstatat(::dirfd(d), on_disk.c_str(), &st, 0) != 0) continue;
            directory = S_ISDIR(st.st_mode);
            regular = S_ISREG(st.st_mode);
        }
        out.push_back({std::move(n.name), directory, regular});
    }
    ::closedir(d);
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

}  // namespace zorven::platform
