#include "platform/cp932.h"

#include <memory>
#include <string_view>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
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

std::u16string to_utf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t n = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) c = 0xFFFD;
        if (c <= 0xFFFF) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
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

std::optional<std::string> utf8_to_cp932(const std::string& utf8) {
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

std::string cp932_to_utf8(const std::string& cp932) {
    Converter conv = open_converter();
    if (!conv) return cp932;
    return decode(conv.get(), cp932, geta_callback).value_or(std::string());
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
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t n = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;
    }
    return true;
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
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t n = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        w += width_of(c < 0 ? 0xFFFD : c);
    }
    return w;
}

std::string cp932_cut(const std::string& utf8, std::size_t max_bytes) {
    std::size_t w = 0;
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t n = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        const std::size_t cw = width_of(c < 0 ? 0xFFFD : c);
        if (w + cw > max_bytes) return utf8.substr(0, static_cast<std::size_t>(start));
        w += cw;
    }
    return utf8;
}

}  // namespace zorven::platform
