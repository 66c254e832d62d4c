// Directories: listing their entries as the program names them, telling whether one can be
// entered, and creating the player's own.
#include "platform/cp932.h"
#include "platform/paths.h"

#include <cerrno>
#include <dirent.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zorven::platform {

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

}  // namespace zorven::platform
