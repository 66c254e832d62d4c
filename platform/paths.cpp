// DOS-style paths mapped to native ones, and the lookup of a native path on disk (Shift-JIS
// names of old archives and names in another letter case included).
#include "platform/paths.h"

#include "platform/cp932.h"

#include <cstring>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>
#include <tuple>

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

// A UTF-8 name with the letters the DOS file system finds in either case made upper case: the
// ASCII ones and the full-width Latin ones of CP932 (U+FF41..FF5A to U+FF21..FF3A). Both keep
// their length in bytes, and no byte of a multi-byte UTF-8 sequence is ASCII, so nothing else
// changes.
std::string folded(std::string name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 'a' && c <= 'z') {
            name[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c == 0xEF && i + 2 < name.size() &&
                   static_cast<unsigned char>(name[i + 1]) == 0xBD &&
                   static_cast<unsigned char>(name[i + 2]) >= 0x81 &&
                   static_cast<unsigned char>(name[i + 2]) <= 0x9A) {
            name[i + 1] = static_cast<char>(0xBC);
            name[i + 2] = static_cast<char>(static_cast<unsigned char>(name[i + 2]) + 0x20);
            i += 2;
        }
    }
    return name;
}

// The entry of a directory whose name, as the program names it (a Shift-JIS name decoded),
// differs from part only in letter case. Of several, the smallest such name in byte order (upper
// case before lower), and of a name stored both ways the UTF-8 one: the same entry every time,
// whatever order the directory lists them in. Returns the name as stored, or nothing.
std::optional<std::string> entry_in_any_case(const std::string& dir, const std::string& part) {
    if (!valid_utf8(part)) return std::nullopt;
    const std::string wanted = folded(part);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return std::nullopt;
    // The best so far as (name, stored in Shift-JIS bytes, name as stored): the smallest wins.
    std::optional<std::tuple<std::string, bool, std::string>> best;
    while (const dirent* e = ::readdir(d)) {
        // Folding keeps the length, and a Shift-JIS name decodes to at least as many bytes as
        // it has: a longer name cannot match, and is passed over without a copy.
        const std::size_t length = std::strlen(e->d_name);
        if (length > part.size()) continue;
        const std::string raw(e->d_name, length);
        const bool utf8 = valid_utf8(raw);
        if (utf8 && length != part.size()) continue;
        const std::optional<std::string> name = utf8 ? raw : cp932_to_utf8_exact(raw);
        if (!name || name->size() != part.size() || folded(*name) != wanted) continue;
        auto candidate = std::make_tuple(*name, !utf8, raw);
        if (!best || candidate < *best) best = std::move(candidate);
    }
    ::closedir(d);
    if (!best) return std::nullopt;
    return std::get<2>(*best);
}

}  // namespace

std::string find_native(const std::string& native) {
    // The exact name costs one look; the parts are looked up one by one only on a miss.
    if (native.empty() || entry_exists(native)) return native;
    std::string found;
    std::size_t at = 0;
    while (at < native.size()) {
        const std::size_t slash = native.find('/', at);
        const std::size_t end = slash == std::string::npos ? native.size() : slash;
        const std::string part = native.substr(at, end - at);
        if (part.empty() || part == "." || part == ".." || entry_exists(found + part)) {
            found += part;
        } else if (const std::optional<std::string> bytes = utf8_to_cp932(part);
                   bytes && *bytes != part && entry_exists(found + *bytes)) {
            found += *bytes;
        } else if (const std::optional<std::string> other = entry_in_any_case(found, part)) {
            found += *other;
        } else {
            // Nothing of this name in any form: the rest cannot be there either.
            return found + native.substr(at);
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

}  // namespace zorven::platform
