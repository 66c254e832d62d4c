// SPDX-License-Identifier: MIT
// DOS-style paths mapped to native ones, and the lookup of a native path on disk (Shift-JIS
// names of old archives and names in another letter case included).
#include "platform/paths.h"

#include "platform/cp932.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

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

// The name as stored of one entry, beside the name the program knows it by.
struct Stored {
    std::string raw;  // the bytes on disk
    bool sjis;        // raw is Shift-JIS bytes, and name their decoding
    std::string name() const {
        return sjis ? cp932_to_utf8_exact(raw).value_or(std::string()) : raw;
    }
};

// Of two entries whose names differ only in letter case, the one a look-up takes: the smallest
// name in byte order (upper case before lower), and of a name stored both ways the UTF-8 one.
bool before(const Stored& a, const Stored& b) {
    return std::make_tuple(a.name(), a.sjis, std::cref(a.raw)) <
           std::make_tuple(b.name(), b.sjis, std::cref(b.raw));
}

// What a directory was when it was read: a new directory at the path, or any change of its
// entries (a file added, removed or renamed changes its modification and change times), gives
// another key.
struct DirKey {
    dev_t dev;
    ino_t ino;
    timespec mtime;
    timespec ctime;
    bool operator==(const DirKey& o) const {
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// A directory's entries by their folded names, each folded name once with the entry a look-up
// takes. A sound pack of a hundred thousand files is read once, not at every sound: a look-up
// after that costs a stat of the directory and a hash look-up.
struct Listing {
    DirKey key;
    std::unordered_map<std::string, Stored> by_folded;
};

// The few directories read last (the seats' wave directories, those of the character files, the
// program's own sounds), newest first, shared by every thread that looks names up; and the
// thread that reads directories ahead, joined before the listings go at the program's end.
constexpr std::size_t kept_listings = 4;
struct Listings {
    std::mutex mutex;  // guards kept; held while a directory is read, so it is read once
    std::list<Listing> kept;
    std::mutex ahead_mutex;  // guards ahead
    std::thread ahead;
    std::atomic<bool> ahead_busy{false};
    ~Listings() {
        std::lock_guard lock(ahead_mutex);
        if (ahead.joinable()) ahead.join();
    }
};
Listings& listings() {
    static Listings l;
    return l;
}

// A file system stamps a change with a clock of its own grain: a change made in the same tick
// as the read, just after it, would leave the times as read. A listing is kept only when the
// directory's last change is older than the read by more than that grain: some milliseconds
// on local disks (the kernel's coarse clock), up to two seconds on FAT and others.
bool settled(const DirKey& key, const timespec& read_at, const struct statfs& fs) {
    constexpr long ext4 = 0xEF53, tmpfs = 0x01021994, xfs = 0x58465342, btrfs = 0x9123683E;
    const long type = static_cast<long>(fs.f_type);
    const bool fine = type == ext4 || type == tmpfs || type == xfs || type == btrfs;
    const std::int64_t grain_ns = fine ? 50'000'000 : 3'000'000'000;
    const auto ns = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    const std::int64_t changed = std::max(ns(key.mtime), ns(key.ctime));
    return ns(read_at) - changed > grain_ns;
}

std::optional<Listing> read_listing(const std::string& dir, const DirKey& key) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return std::nullopt;
    Listing l{key, {}};
    while (const dirent* e = ::readdir(d)) {
        Stored s{e->d_name, false};
        std::optional<std::string> name;
        if (!valid_utf8(s.raw)) {
            s.sjis = true;
            name = cp932_to_utf8_exact(s.raw);
            if (!name) continue;  // a name the program cannot speak
        }
        auto [at, added] = l.by_folded.try_emplace(folded(name ? *name : s.raw), s);
        if (!added && before(s, at->second)) at->second = std::move(s);
    }
    ::closedir(d);
    return l;
}

// Calls answer with the listing of a directory, read now unless one is kept that is still the
// directory's; nothing when it cannot be read.
template <class Answer>
auto with_listing(const std::string& dir, Answer answer) -> decltype(answer(Listing{})) {
    const char* at = dir.empty() ? "." : dir.c_str();
    struct stat st {};
    if (::stat(at, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    const DirKey key{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
    Listings& all = listings();
    std::lock_guard lock(all.mutex);
    std::list<Listing>& kept = all.kept;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->key == key) {
            kept.splice(kept.begin(), kept, it);
            return answer(kept.front());
        }
    }
    timespec read_at{};
    ::clock_gettime(CLOCK_REALTIME, &read_at);
    std::optional<Listing> l = read_listing(dir, key);
    if (!l) return {};
    struct statfs fs {};
    if (::statfs(at, &fs) != 0 || !settled(key, read_at, fs)) return answer(*l);
    std::erase_if(
        kept, [&key](const Listing& k) { return k.key.dev == key.dev && k.key.ino == key.ino; });
    kept.push_front(std::move(*l));
    if (kept.size() > kept_listings) kept.pop_back();
    return answer(kept.front());
}

// The entry of a directory whose name, as the program names it (a Shift-JIS name decoded),
// differs from part only in letter case. Of several, the smallest such name in byte order (upper
// case before lower), and of a name stored both ways the UTF-8 one: the same entry every time,
// whatever order the directory lists them in. Returns the name as stored, or nothing. The
// directory is read once and its listing kept until it changes.
std::optional<std::string> entry_in_any_case(const std::string& dir, const std::string& part) {
    if (!valid_utf8(part)) return std::nullopt;
    const std::string wanted = folded(part);
    return with_listing(dir, [&wanted](const Listing& l) -> std::optional<std::string> {
        const auto found = l.by_folded.find(wanted);
        if (found == l.by_folded.end()) return std::nullopt;
        return found->second.raw;
    });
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

void read_ahead(std::vector<std::string> native_dirs) {
    Listings& all = listings();
    std::lock_guard lock(all.ahead_mutex);
    if (all.ahead_busy) return;
    if (all.ahead.joinable()) all.ahead.join();
    all.ahead_busy = true;
    try {
        all.ahead = std::thread([dirs = std::move(native_dirs), &all] {
            for (const std::string& dir : dirs)
                with_listing(dir, [](const Listing&) { return true; });
            all.ahead_busy = false;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the directories are read when a name is looked up.
        all.ahead_busy = false;
    }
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
