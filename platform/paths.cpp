// DOS-style paths mapped to native ones, and the lookup of a native path on disk (Shift-JIS
// names of old archives included).
#include "platform/paths.h"

#include "platform/cp932.h"

#include <optional>
#include <sys/stat.h>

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

}  // namespace zorven::platform
