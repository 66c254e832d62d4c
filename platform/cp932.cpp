// SPDX-License-Identifier: MIT
#include "platform/cp932.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <utility>
#include <vector>

namespace zorven::platform {

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_converter() {
    UErrorCode err = U_ZERO_ERROR;
    Converter conv{ucnv_open("windows-31j", &err)};
    if (U_FAILURE(err)) return nullptr;
    return conv;
}

// Decoding: every illegal or unmapped byte sequence becomes the geta mark.
void geta_callback(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                   UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
    static const UChar geta = 0x3013;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &geta, 1, 0, err);
}

// Walks UTF-8 a code point at a time: visit(c, start) for each, with c negative for an
// ill-formed sequence and start its first byte's offset, until visit returns false. True when
// the walk reached the end.
template <typename Visit>
bool each_code_point(std::string_view utf8, Visit visit) {
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t n = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (!visit(c, start)) return false;
    }
    return true;
}

std::u16string to_utf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    each_code_point(utf8, [&out](UChar32 c, int32_t) {
        if (c < 0) c = 0xFFFD;
        if (c <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
        return true;
    });
    return out;
}

// In one call: a loop that appends each character on its own made a value of megabytes slow.
std::string to_utf8(const UChar* s, int32_t n) {
    std::string out(static_cast<std::size_t>(n) * 3, '\0');  // at most three bytes a unit
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &len, s, n, &err);
    // s came from the converter, so it is valid UTF-16 and always fits.
    out.resize(U_SUCCESS(err) ? static_cast<std::size_t>(len) : 0);
    return out;
}

}  // namespace

std::optional<std::string> utf8_to_cp932_by_converter(const std::string& utf8) {
    Converter conv = open_converter();
    if (!conv) return std::nullopt;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    const std::u16string u = to_utf16(utf8);
    std::string out(u.size() * 2 + 4, '\0');
    err = U_ZERO_ERROR;
    const int32_t len = ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                                        reinterpret_cast<const UChar*>(u.data()),
                                        static_cast<int32_t>(u.size()), &err);
    if (U_FAILURE(err)) return std::nullopt;
    out.resize(static_cast<std::size_t>(len));
    return out;
}

namespace {

// The page's bytes for every character of the Basic Multilingual Plane, taken once from the
// converter, so that encoding by them gives exactly what the converter gives without its pass
// through UTF-16 (a value of megabytes took most of its save there). A character's bytes, as
// two bytes in order (the second 0 for a single byte, which no pair has as its second), stand in
// the 256 of its high byte, and only the high bytes that have characters have their 256: about
// 50 KB. 0 for a character the page does not hold, or holds only as a fallback the converter
// does not take, and for U+0000, which the converter is left to encode.
struct EncodeTable {
    std::array<std::uint32_t, 256> row{};  // by high byte: where its 256 start in bytes
    std::vector<std::uint16_t> bytes;      // 256 of nothing, then 256 a high byte that has any
    bool usable = false;
};

// The bytes of a table entry that is the second in memory.
constexpr std::uint16_t second_byte = std::endian::native == std::endian::little ? 0xFF00 : 0x00FF;

EncodeTable build_encode_table() {
    EncodeTable t;
    Converter conv = open_converter();
    if (!conv) return t;
    UErrorCode err = U_ZERO_ERROR;
    // The characters of the plane the converter has any mapping for (about 9,000) are converted
    // in one call, skipping those it does not take, and the offsets tell which character each
    // byte came from. A character left out is left to the converter, so the set decides only
    // how much the table holds.
    ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) return t;
    std::unique_ptr<USet, void (*)(USet*)> mapped(uset_openEmpty(), uset_close);
    ucnv_getUnicodeSet(conv.get(), mapped.get(), UCNV_ROUNDTRIP_AND_FALLBACK_SET, &err);
    if (U_FAILURE(err)) return t;
    std::vector<UChar> plane;
    for (int32_t i = 0; i < uset_getItemCount(mapped.get()); ++i) {
        UChar32 first = 0, last = 0;
        // Ranges only: a converter's set holds no strings.
        if (uset_getItem(mapped.get(), i, &first, &last, nullptr, 0, &err) != 0) continue;
        for (UChar32 c = first; c <= std::min<UChar32>(last, 0xFFFF); ++c) {
            if (!U16_IS_SURROGATE(c)) plane.push_back(static_cast<UChar>(c));
        }
    }
    if (U_FAILURE(err)) return t;
    std::vector<char> out(plane.size() * 4);
    std::vector<int32_t> from(out.size());
    const UChar* source = plane.data();
    char* target = out.data();
    ucnv_fromUnicode(conv.get(), &target, out.data() + out.size(), &source,
                     plane.data() + plane.size(), from.data(), true, &err);
    if (U_FAILURE(err) || source != plane.data() + plane.size()) return t;
    const std::size_t written = static_cast<std::size_t>(target - out.data());
    std::vector<std::uint16_t> by_code(0x10000, 0);
    for (std::size_t k = 0; k < written;) {
        std::size_t end = k + 1;
        while (end < written && from[end] == from[k]) ++end;
        if (from[k] < 0) {  // bytes of no one character: left to the converter
            k = end;
            continue;
        }
        const UChar c = plane[static_cast<std::size_t>(from[k])];
        // A character of more bytes than its UTF-8 has is left to the converter, so that the
        // output never outgrows the input.
        const bool pair = end - k == 2;
        if (end - k <= (c < 0x80 ? 1U : 2U) && (!pair || out[k + 1] != 0)) {
            const unsigned char b[2] = {static_cast<unsigned char>(out[k]),
                                        static_cast<unsigned char>(pair ? out[k + 1] : 0)};
            std::memcpy(&by_code[c], b, 2);
        }
        k = end;
    }
    t.bytes.assign(256, 0);
    for (std::uint32_t high = 0; high < 256; ++high) {
        const auto first = by_code.begin() + high * 256;
        if (std::all_of(first, first + 256, [](std::uint16_t b) { return b == 0; })) continue;
        t.row[high] = static_cast<std::uint32_t>(t.bytes.size());
        t.bytes.insert(t.bytes.end(), first, first + 256);
    }
    t.usable = true;
    return t;
}

const EncodeTable& encode_table() {
    static const EncodeTable table = build_encode_table();
    return table;
}

// The table as plain pointers, handed on by value, so that the compiler keeps them in registers
// while it writes the output's bytes (which could otherwise be the table's).
struct EncodeLookup {
    const std::uint32_t* row;
    const std::uint16_t* bytes;
};

// A stretch of UTF-8 being encoded by the table: from `at` to `end` (a character's first byte,
// or the end), into its own part of the output.
struct EncodePart {
    const unsigned char* at;
    const unsigned char* end;
    char* out;
};

// The number of bytes of a UTF-8 sequence by its first byte, where the table can take it: 1, 2
// or 3; 0 for a byte that starts none (a continuation byte, C0 and C1, which could only start
// an overlong form) or a character beyond the plane.
constexpr std::array<std::uint8_t, 256> utf8_lengths = [] {
    std::array<std::uint8_t, 256> n{};
    for (int b = 0; b < 0x80; ++b) n[b] = 1;
    for (int b = 0xC2; b < 0xE0; ++b) n[b] = 2;
    for (int b = 0xE0; b < 0xF0; ++b) n[b] = 3;
    return n;
}();

// One character by the table, reading three bytes from `at` (which the caller has); false at
// anything the table does not take (ill-formed UTF-8, an overlong form, a surrogate, a character
// beyond the plane or outside the page), with nothing done.
inline bool encode_by_table(EncodeLookup table, EncodePart& p) {
    // The first three bytes, the first in the low byte.
    const std::uint32_t w =
        p.at[0] | (std::uint32_t{p.at[1]} << 8) | (std::uint32_t{p.at[2]} << 16);
    const std::uint32_t b0 = w & 0xFF, b1 = (w >> 8) & 0x3F, b2 = (w >> 16) & 0x3F;
    const std::uint32_t len = utf8_lengths[b0];
    // Continuation bytes where the length wants them: 10xxxxxx; a length of 0 never matches.
    static constexpr std::uint32_t mask[4] = {0, 0, 0xC000, 0xC0C000};
    static constexpr std::uint32_t want[4] = {1, 0, 0x8000, 0x808000};
    const std::uint32_t c = len == 1   ? b0
                            : len == 2 ? ((b0 & 0x1F) << 6) | b1
                                       : ((b0 & 0x0F) << 12) | (b1 << 6) | b2;
    const std::uint16_t bytes = table.bytes[table.row[c >> 8] + (c & 0xFF)];  // surrogates: none
    // A three-byte form of a character below U+0800 is overlong.
    const bool ok = ((w & mask[len]) == want[len]) & (len != 3 || c >= 0x800) & (bytes != 0);
    if (!ok) return false;
    std::memcpy(p.out, &bytes, 2);  // each part has room for one byte more than it needs
    p.out += 1 + ((bytes & second_byte) != 0);
    p.at += len;
    return true;
}

// A point at or after `at` where a character starts (not a continuation byte), at most three
// bytes on, or `limit`.
const unsigned char* character_start(const unsigned char* at, const unsigned char* limit) {
    for (int k = 0; k < 3 && at < limit && (*at & 0xC0) == 0x80; ++k) ++at;
    return at;
}

// Four parts side by side, as the decoder does: each character's place depends on the one
// before, so the processor overlaps four parts' work where it could not overlap one's. Each
// part ends where a character starts, so a character never straddles two; every part but the
// last stops there. False at anything the table does not take.
bool encode_four(EncodeLookup table, EncodePart* parts) {
    EncodePart p0 = parts[0], p1 = parts[1], p2 = parts[2], p3 = parts[3];
    bool ok = true;
    while (ok && p0.at < p0.end && p1.at < p1.end && p2.at < p2.end && p3.at < p3.end) {
        ok = encode_by_table(table, p0) & encode_by_table(table, p1) & encode_by_table(table, p2) &
             encode_by_table(table, p3);
    }
    while (ok && p0.at < p0.end) ok = encode_by_table(table, p0);
    while (ok && p1.at < p1.end) ok = encode_by_table(table, p1);
    while (ok && p2.at < p2.end) ok = encode_by_table(table, p2);
    while (ok && p3.at < p3.end) ok = encode_by_table(table, p3);
    parts[0] = p0;
    parts[1] = p1;
    parts[2] = p2;
    parts[3] = p3;
    return ok;
}

}  // namespace

bool append_cp932(std::string_view utf8, std::string& out) {
    const EncodeTable& table = encode_table();
    const std::size_t start = out.size();
    // What the table does not take is the converter's, the whole text over again.
    const auto by_converter = [&] {
        out.resize(start);
        const std::optional<std::string> bytes = utf8_to_cp932_by_converter(std::string(utf8));
        if (bytes) out += *bytes;
        return bytes.has_value();
    };
    if (!table.usable) return by_converter();
    const EncodeLookup lookup{table.row.data(), table.bytes.data()};
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    // A CP932 character is never longer than its UTF-8, so the output fits in the input's size.
    // It is encoded a block at a time into a small buffer and appended, so that only as much
    // memory as it takes is touched (fresh pages of megabytes cost more than the encoding).
    if (start + n > out.capacity()) out.reserve(std::max(start + n, 2 * out.capacity()));
    constexpr std::size_t block = 32768;
    // Each quarter of a block may run two bytes past its end, and a character is written as two
    // bytes.
    char buffer[block + 4 * 8];
    // Three bytes are read at a time: the last two bytes are encoded from a copy with zeros
    // after it, which are no continuation bytes.
    const unsigned char* const bulk_end = n >= 2 ? in + n - 2 : in;
    const unsigned char* at = in;
    while (at < bulk_end) {
        const std::size_t size = std::min<std::size_t>(block, bulk_end - at);
        EncodePart parts[4];
        const unsigned char* from = at;
        for (std::size_t k = 0; k < 4; ++k) {
            const unsigned char* to =
                k == 3 ? at + size : character_start(at + size / 4 * (k + 1), at + size);
            to = std::max(to, from);
            parts[k] = EncodePart{from, to, buffer + (from - at) + 8 * k};
            from = to;
        }
        char* const starts[4] = {parts[0].out, parts[1].out, parts[2].out, parts[3].out};
        if (!encode_four(lookup, parts)) return by_converter();
        for (std::size_t k = 0; k < 4; ++k) out.append(starts[k], parts[k].out);
        // The last part may end past the block, inside the last two bytes of the text.
        at = parts[3].at;
    }
    unsigned char tail[8] = {};
    const std::size_t rest = static_cast<std::size_t>(in + n - at);
    std::memcpy(tail, at, rest);
    EncodePart last{tail, tail + rest, buffer};
    while (last.at < last.end) {
        if (!encode_by_table(lookup, last)) return by_converter();
    }
    out.append(buffer, last.out);
    return true;
}

std::optional<std::string> utf8_to_cp932(const std::string& utf8) {
    std::string out;
    if (!append_cp932(utf8, out)) return std::nullopt;
    return out;
}

namespace {
// CP932 bytes to UTF-8 with the given handling of bytes the page does not map; nothing when the
// handler stops the conversion.
std::optional<std::string> decode(UConverter* conv, const std::string& cp932,
                                  UConverterToUCallback on_unmapped) {
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv, on_unmapped, nullptr, nullptr, nullptr, &err);
    std::vector<UChar> u(cp932.size() + 4);
    err = U_ZERO_ERROR;
    const int32_t len = ucnv_toUChars(conv, u.data(), static_cast<int32_t>(u.size()), cp932.data(),
                                      static_cast<int32_t>(cp932.size()), &err);
    if (U_FAILURE(err)) return std::nullopt;
    return to_utf8(u.data(), len);
}
}  // namespace

std::string cp932_to_utf8_by_converter(const std::string& cp932) {
    Converter conv = open_converter();
    if (!conv) return cp932;
    return decode(conv.get(), cp932, geta_callback).value_or(std::string());
}

namespace {

// One character of the page as UTF-8: its bytes in the low three bytes, in order, and their
// number in the top byte; 0 where the bytes are no character on their own.
using Utf8Char = std::uint32_t;

// The page's characters as UTF-8 by their bytes, taken once from the converter, so that decoding
// by them gives exactly what the converter gives, without its pass through UTF-16 (a value of
// megabytes took most of its load there). Only what decodes without a fault is in the tables;
// everything else is left to the converter.
struct DecodeTables {
    std::array<std::uint32_t, 256> lead{};  // all ones for the first byte of a pair, else 0
    std::array<std::uint32_t, 256> row{};   // a lead byte's pairs in chars, less the byte
    std::vector<Utf8Char> chars;            // the single bytes, then 256 a lead byte
    bool usable = false;
};

Utf8Char as_utf8(UChar c) {
    unsigned char b[3] = {};
    std::uint32_t len = 0;
    if (c < 0x80) {
        len = 1;
        b[0] = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
        len = 2;
        b[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        b[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
        len = 3;
        b[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        b[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        b[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    // Stored so that copying the four bytes of the value writes the character's bytes in order.
    const unsigned char bytes[4] = {b[0], b[1], b[2], static_cast<unsigned char>(len)};
    Utf8Char out;
    std::memcpy(&out, bytes, 4);
    return out;
}

std::uint32_t length_of(Utf8Char c) {
    unsigned char bytes[4];
    std::memcpy(bytes, &c, 4);
    return bytes[3];
}

// The one character that bytes decode to with no fault, or 0.
Utf8Char decode_one(UConverter* conv, const char* bytes, int32_t n, UErrorCode* why) {
    UChar u[4];
    UErrorCode err = U_ZERO_ERROR;
    const int32_t len = ucnv_toUChars(conv, u, 4, bytes, n, &err);
    if (why != nullptr) *why = err;
    if (U_FAILURE(err) || len != 1 || U16_IS_SURROGATE(u[0])) return 0;
    return as_utf8(u[0]);
}

DecodeTables build_tables() {
    DecodeTables t;
    Converter conv = open_converter();
    if (!conv) return t;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) return t;
    t.chars.resize(256);
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        UErrorCode why = U_ZERO_ERROR;
        t.chars[b] = decode_one(conv.get(), &byte, 1, &why);
        // A byte cut short at the end is the start of a pair.
        if (t.chars[b] != 0 || why != U_TRUNCATED_CHAR_FOUND) continue;
        t.lead[b] = ~0U;
        t.row[b] = static_cast<std::uint32_t>(t.chars.size() - static_cast<std::size_t>(b));
        for (int trail = 0; trail < 256; ++trail) {
            const char pair[2] = {byte, static_cast<char>(trail)};
            t.chars.push_back(decode_one(conv.get(), pair, 2, nullptr));
        }
    }
    t.usable = true;
    return t;
}

const DecodeTables& decode_tables() {
    static const DecodeTables tables = build_tables();
    return tables;
}

// A byte below 0x40 is a character of its own and never the second byte of a pair: decoding is
// always between characters before it, and the converter's faults end before it.
bool starts_anew(unsigned char b) {
    return b < 0x40;
}

// Where the converter, taking over after a fault at `from`, hands back: before a byte that
// starts anew at least `least` bytes on (so that a file full of faults costs few calls), or at
// `limit`, which is such a point.
std::size_t resync_point(std::string_view s, std::size_t from, std::size_t least,
                         std::size_t limit) {
    std::size_t i = std::min(limit, from + least);
    while (i < limit && !starts_anew(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// A part of the text being decoded: from `at` to `end` (a point that starts anew, or the end),
// into its own part of the output.
struct Part {
    std::size_t at = 0;
    std::size_t end = 0;
    char* begin = nullptr;
    char* out = nullptr;
};

// The tables as plain pointers, so that the compiler keeps them in registers while it writes
// the text's bytes.
struct Lookup {
    const std::uint32_t* lead;
    const std::uint32_t* row;
    const Utf8Char* chars;
    const unsigned char* in;
    std::size_t n;  // the text's length
};

// One character by the tables; false at a fault, with nothing done. Past the text's end stands a
// zero, which is no trail byte, so a lead byte at the end is a fault; and a part never ends in
// the middle of a pair.
inline bool decode_by_tables(const Lookup& t, Part& p) {
    const unsigned b = t.in[p.at];
    const std::uint32_t lead = t.lead[b];
    // The single byte's character or the pair's, chosen without a branch: which it is cannot be
    // guessed in Japanese text.
    const unsigned next = p.at + 1 < t.n ? t.in[p.at + 1] : 0;
    const std::size_t index = b + ((t.row[b] + next) & lead);
    const Utf8Char ch = t.chars[index];
    if (ch == 0) return false;
    std::memcpy(p.out, &ch, 4);  // each part has room for one byte more than it needs
    p.out += length_of(ch);
    p.at += 1 + (lead & 1);
    return true;
}

// A fault at p.at: the converter decodes from there to a point that starts anew.
[[gnu::noinline]] bool decode_by_converter(std::string_view s, Part& p, Converter& conv) {
    if (!conv) conv = open_converter();
    if (!conv) return false;
    const std::size_t until = resync_point(s, p.at, 256, p.end);
    const std::optional<std::string> part =
        decode(conv.get(), std::string(s.substr(p.at, until - p.at)), geta_callback);
    if (!part) return false;
    // At most three bytes a byte, as the part's output has room for.
    std::memcpy(p.out, part->data(), part->size());
    p.out += part->size();
    p.at = until;
    return true;
}

// Four parts side by side: each character's place depends on the one before, so the processor
// overlaps the work of four parts where it could not overlap one's. The parts are worked on as
// copies of the thread's own, which the compiler keeps in registers (the parts' array is shared
// by the threads, and writing it at every character made them wait on each other). False when
// the converter fails.
bool decode_four(const Lookup& t, std::string_view s, Part* parts) {
    Converter conv;  // one for each thread, opened at the first fault
    const auto step = [&](Part& p) {
        if (decode_by_tables(t, p)) return true;
        Part faulted = p;  // only this copy's address is handed on
        if (!decode_by_converter(s, faulted, conv)) return false;
        p = faulted;
        return true;
    };
    Part p0 = parts[0], p1 = parts[1], p2 = parts[2], p3 = parts[3];
    bool ok = true;
    while (ok && p0.at < p0.end && p1.at < p1.end && p2.at < p2.end && p3.at < p3.end) {
        ok = step(p0) & step(p1) & step(p2) & step(p3);
    }
    while (ok && p0.at < p0.end) ok = step(p0);
    while (ok && p1.at < p1.end) ok = step(p1);
    while (ok && p2.at < p2.end) ok = step(p2);
    while (ok && p3.at < p3.end) ok = step(p3);
    parts[0] = p0;
    parts[1] = p1;
    parts[2] = p2;
    parts[3] = p3;
    return ok;
}

}  // namespace

std::string cp932_to_utf8(std::string_view cp932) {
    const DecodeTables& tables = decode_tables();
    if (!tables.usable) return cp932_to_utf8_by_converter(std::string(cp932));
    const std::size_t n = cp932.size();
    const Lookup t{tables.lead.data(), tables.row.data(), tables.chars.data(),
                   reinterpret_cast<const unsigned char*>(cp932.data()), n};
    // A long text is cut where decoding starts anew into four parts for each thread, and a text
    // of megabytes is decoded by up to eight threads. A text with fewer such points has fewer
    // parts; the rest are empty.
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t threads = n >= (1U << 20) ? std::min(8U, cores) : 1;
    const std::size_t count = n >= 4096 ? 4 * threads : 1;
    std::vector<std::size_t> cut(count + 1, n);
    cut[0] = 0;
    for (std::size_t k = 1; k < count; ++k) {
        std::size_t at = std::max(cut[k - 1], n / count * k);
        while (at < n && !starts_anew(t.in[at])) ++at;
        cut[k] = at;
        if (at >= n) break;
    }
    // At most three bytes of UTF-8 a byte (a half-width katakana, or the geta mark for a fault),
    // and one more for each part, since a character is written as four bytes.
    std::unique_ptr<char[]> buffer(new char[3 * n + 4 * count + 16]);
    std::vector<Part> parts(std::max<std::size_t>(count, 4));
    for (std::size_t k = 0; k < count; ++k) {
        char* begin = buffer.get() + 3 * cut[k] + 4 * k;
        parts[k] = Part{cut[k], cut[k + 1], begin, begin};
    }
    std::vector<char> ok(threads, 1);
    std::vector<std::thread> helpers;
    for (std::size_t h = 1; h < threads; ++h) {
        try {
            helpers.emplace_back([&, h] { ok[h] = decode_four(t, cp932, &parts[4 * h]); });
        } catch (const std::system_error&) {
            ok[h] = decode_four(t, cp932, &parts[4 * h]);  // no thread to be had: here, then
        }
    }
    ok[0] = decode_four(t, cp932, parts.data());
    for (std::thread& helper : helpers) helper.join();
    if (std::find(ok.begin(), ok.end(), 0) != ok.end()) {
        return cp932_to_utf8_by_converter(std::string(cp932));
    }
    std::size_t size = 0;
    for (const Part& p : parts) size += static_cast<std::size_t>(p.out - p.begin);
    std::string text;
    text.reserve(size);
    for (const Part& p : parts) text.append(p.begin, p.out);
    return text;
}

std::optional<std::string> cp932_to_utf8_exact(const std::string& cp932) {
    Converter conv = open_converter();
    if (!conv) return std::nullopt;
    std::optional<std::string> utf8 = decode(conv.get(), cp932, UCNV_TO_U_CALLBACK_STOP);
    // Several codes of the page share one character (the NEC and IBM duplicates); a name
    // written with the other code could not be found again by its decoded name.
    if (!utf8 || utf8_to_cp932(*utf8) != cp932) return std::nullopt;
    return utf8;
}

bool valid_utf8(const std::string& bytes) {
    return each_code_point(bytes, [](UChar32 c, int32_t) { return c >= 0; });
}

std::string cp932_fold(const std::string& utf8) {
    static constexpr std::pair<std::string_view, std::string_view> folds[] = {
        {"\u301C", "\uFF5E"}, {"\u2016", "\u2225"}, {"\u2212", "\uFF0D"}, {"\u00A2", "\uFFE0"},
        {"\u00A3", "\uFFE1"}, {"\u00AC", "\uFFE2"}, {"\u2014", "\u2015"},
    };
    std::string out = utf8;
    // UTF-8 is self-synchronising: a character's bytes are never found inside another's.
    for (const auto& [from, to] : folds) {
        for (std::size_t at = out.find(from); at != std::string::npos;
             at = out.find(from, at + to.size())) {
            out.replace(at, from.size(), to);
        }
    }
    return out;
}

bool cp932_encodable(const std::string& utf8) {
    return utf8_to_cp932(utf8).has_value();
}

namespace {
// CP932 width of one code point: ASCII and half-width katakana are one byte; everything else
// encodable is two. Checked against the converter only for the unusual cases.
std::size_t width_of(UChar32 c) {
    if (c < 0x80) return 1;
    if (c >= 0xFF61 && c <= 0xFF9F) return 1;
    return 2;
}
}  // namespace

std::size_t cp932_width(const std::string& utf8) {
    std::size_t w = 0;
    each_code_point(utf8, [&w](UChar32 c, int32_t) {
        w += width_of(c < 0 ? 0xFFFD : c);
        return true;
    });
    return w;
}

std::string cp932_cut(const std::string& utf8, std::size_t max_bytes) {
    std::size_t w = 0;
    std::size_t cut = utf8.size();
    each_code_point(utf8, [&](UChar32 c, int32_t start) {
        const std::size_t cw = width_of(c < 0 ? 0xFFFD : c);
        if (w + cw > max_bytes) {
            cut = static_cast<std::size_t>(start);
            return false;
        }
        w += cw;
        return true;
    });
    return utf8.substr(0, cut);
}

}  // namespace zorven::platform
