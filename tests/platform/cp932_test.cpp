// SPDX-License-Identifier: MIT
// The CP932 codec keeps the bytes that glibc's Shift-JIS would change, and refuses what it
// cannot encode.

#include "platform/cp932.h"

#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace zorven::platform {
namespace {

struct RoundTrip {
    const char* utf8;
    std::string cp932;
};

class Cp932RoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Cp932RoundTrip, EncodesToExactBytesAndBack) {
    const RoundTrip& c = GetParam();
    const auto bytes = utf8_to_cp932(c.utf8);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, c.cp932);
    EXPECT_EQ(cp932_to_utf8(c.cp932), c.utf8);
    EXPECT_EQ(cp932_width(c.utf8), c.cp932.size());
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Cp932RoundTrip,
    ::testing::Values(RoundTrip{"\\", "\x5C"},                // backslash stays 0x5C
                      RoundTrip{"~", "\x7E"},                 // tilde stays 0x7E
                      RoundTrip{"表", "\x95\x5C"},            // trail byte 0x5C
                      RoundTrip{"～", "\x81\x60"},            // U+FF5E full-width tilde
                      RoundTrip{"①", "\x87\x40"},             // NEC row 13
                      RoundTrip{"ﾃﾞｰﾀ", "\xC3\xDE\xB0\xC0"},  // half-width katakana
                      RoundTrip{"C:\\表\\A.CHD", "C:\\\x95\x5C\\A.CHD"}, RoundTrip{"", ""}));

TEST(Cp932, RefusesCharactersOutsideTheCodePage) {
    EXPECT_FALSE(utf8_to_cp932("走る🏃").has_value());
    EXPECT_FALSE(cp932_encodable("🏃"));
    EXPECT_FALSE(cp932_encodable("한국어"));
    EXPECT_TRUE(cp932_encodable("あなたにらぶらぶ"));
}

TEST(Cp932, InvalidBytesBecomeAnEncodableGeta) {
    // A lone lead byte at the end and an undefined single byte (0x80).
    const std::string text =
        cp932_to_utf8(std::string("A\x80"
                                  "B\x95",
                                  4));
    EXPECT_EQ(text, "A" + cp932_replacement + "B" + cp932_replacement);
    EXPECT_TRUE(cp932_encodable(text));
}

// Decoding by the tables gives what the converter gives, byte for byte, for every single byte and
// every pair, and for random texts rich in what goes wrong: lead bytes cut short, broken and
// unmapped pairs, bytes the page does not map, and faults near line ends, where the converter
// takes over and hands back.
TEST(Cp932, DecodesAsTheConverterDoes) {
    std::string every;
    for (int b = 0; b < 256; ++b) {
        every += static_cast<char>(b);
        every += '\n';
        for (int t = 0; t < 256; ++t) {
            every += static_cast<char>(b);
            every += static_cast<char>(t);
            every += ' ';
        }
    }
    // Compared as a whole, since a difference would print 200 KB.
    EXPECT_TRUE(cp932_to_utf8(every) == cp932_to_utf8_by_converter(every));

    // The first three kinds are the bytes below 0x40.
    const unsigned char kinds[][2] = {
        {0x0D, 0x0D}, {0x0A, 0x0A}, {0x20, 0x3F}, {0x40, 0x7E}, {0x81, 0x9F},
        {0xE0, 0xFC}, {0xA1, 0xDF}, {0x80, 0x80}, {0xA0, 0xA0}, {0xFD, 0xFF},
    };
    std::mt19937 random(20261220);
    const auto text_of = [&](std::size_t length, std::size_t first_kind) {
        std::string text;
        for (std::size_t k = 0; k < length; ++k) {
            const auto& kind = kinds[first_kind + random() % (std::size(kinds) - first_kind)];
            text += static_cast<char>(kind[0] + random() % (kind[1] - kind[0] + 1));
        }
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string text = text_of(random() % 600, 0);
        ASSERT_EQ(cp932_to_utf8(text), cp932_to_utf8_by_converter(text)) << "round " << round;
    }
    // Long texts are decoded in parts, and texts of megabytes by several threads; a text with
    // no byte below 0x40 cannot be cut and is one part.
    for (const std::size_t length : {5000, 70000, 1500000}) {
        for (const std::size_t first_kind : {0, 3}) {
            const std::string text = text_of(length, first_kind);
            EXPECT_TRUE(cp932_to_utf8(text) == cp932_to_utf8_by_converter(text))
                << length << " bytes, kinds from " << first_kind;
        }
    }
}

// UTF-8 of one code point (the caller keeps it in the range and off the surrogates).
std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Encoding by the table gives what the converter gives, bytes or refusal, for every character of
// the plane alone and between others, every byte and byte pair and every lead byte with its
// continuations (ill-formed, overlong and surrogate forms among them), and random texts of
// encodable characters with, in most, one fault somewhere (a character the page lacks, a
// character beyond the plane, ill-formed bytes), near the end too, where the last bytes are
// encoded apart.
TEST(Cp932, EncodesAsTheConverterDoes) {
    const auto same = [](const std::string& text) {
        return utf8_to_cp932(text) == utf8_to_cp932_by_converter(text);
    };
    std::vector<std::string> mapped;  // every character of the plane the page holds
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string one = utf8_of(c);
        ASSERT_TRUE(same(one)) << "U+" << std::hex << static_cast<unsigned>(c);
        ASSERT_TRUE(same("A" + one + "\xE3\x81\x82"))
            << "U+" << std::hex << static_cast<unsigned>(c);
        if (utf8_to_cp932_by_converter(one)) mapped.push_back(one);
    }
    EXPECT_GT(mapped.size(), 7000u);
    for (const char32_t c : {0x10000, 0x1F3C3, 0x10FFFF}) EXPECT_TRUE(same(utf8_of(c)));
    for (int b = 0; b < 256; ++b) {
        const std::string lead(1, static_cast<char>(b));
        ASSERT_TRUE(same(lead)) << b;
        for (int t = 0; t < 256; ++t) {
            ASSERT_TRUE(same(lead + static_cast<char>(t))) << b << " " << t;
        }
        // Continuations, and a continuation cut short by a byte that is none (which would
        // otherwise make a character the page holds: E3 81 41 as U+3041).
        for (const char* rest : {"\x80\x80", "\x9F\xBF", "\xA0\x80", "\xBF\xBF", "\x80\x80\x80",
                                 "\x81\x41", "\x82\xF1", "\xBD\x41"}) {
            ASSERT_TRUE(same(lead + rest + "x")) << b << " " << rest;
        }
    }

    const std::string faults[] = {
        "\xF0\x9F\x8F\x83", "\xED\xA0\x80", "\xC0\x80",     "\xE0\x80\xAF", "\x80",
        "\xE3\x81",         "\xFF",         "\xEA\xB0\x80", "\xEF\xBF\xBD", "\xC2\xA0"};
    std::mt19937 random(20270101);
    const auto text_of = [&](std::size_t length) {
        std::string text;
        for (std::size_t k = 0; k < length; ++k) {
            const unsigned kind = random() % 4;
            text += kind == 0   ? std::string(1, static_cast<char>(random() % 0x80))
                    : kind == 1 ? std::string(random() % 2 ? "\r\n" : "\xEF\xBD\xB1")
                                : mapped[random() % mapped.size()];
        }
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text = text_of(random() % 400);
        if (round % 4 != 0) {
            const std::size_t at = round % 3 == 0 ? text.size() : random() % (text.size() + 1);
            // Between characters: a character's first byte is never a continuation byte.
            std::size_t cut = at;
            while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
                ++cut;
            }
            text.insert(cut, faults[random() % std::size(faults)]);
        }
        ASSERT_TRUE(same(text)) << "round " << round;
    }
    const std::string long_text = text_of(2000000);
    EXPECT_TRUE(utf8_to_cp932(long_text).has_value());
    EXPECT_TRUE(same(long_text));
}

TEST(Cp932, WidthAndCutCountBytes) {
    EXPECT_EQ(cp932_width("あなた"), 6u);
    EXPECT_EQ(cp932_width("ﾌﾟﾚｰﾔｰ 1"), 8u);
    EXPECT_EQ(cp932_cut("あなたABC", 7), "あなたA");
    // A full-width character that would straddle the limit is dropped whole.
    EXPECT_EQ(cp932_cut("Aあい", 4), "Aあ");
    EXPECT_EQ(cp932_cut("Aあい", 5), "Aあい");
    EXPECT_EQ(cp932_cut("abc", 0), "");
}

// The seven characters that Linux input methods type where CP932 has another code become that
// code's character, which CP932 holds; every other character, and the text around them, stays.
TEST(Cp932, FoldsTheSevenCharactersOfTheJisMapping) {
    struct Fold {
        const char* typed;
        const char* folded;
        std::string cp932;
    };
    const Fold folds[] = {
        {"\u301C", "\uFF5E", "\x81\x60"},  // 〜 WAVE DASH, the tilde key of the input methods
        {"\u2016", "\u2225", "\x81\x61"},  // ‖
        {"\u2212", "\uFF0D", "\x81\x7C"},  // −
        {"\u00A2", "\uFFE0", "\x81\x91"},  // ¢
        {"\u00A3", "\uFFE1", "\x81\x92"},  // £
        {"\u00AC", "\uFFE2", "\x81\xCA"},  // ¬
        {"\u2014", "\u2015", "\x81\x5C"},  // —
    };
    for (const Fold& f : folds) {
        SCOPED_TRACE(f.typed);
        EXPECT_FALSE(cp932_encodable(f.typed));
        EXPECT_EQ(cp932_fold(f.typed), f.folded);
        EXPECT_EQ(utf8_to_cp932(cp932_fold(f.typed)), f.cp932);
        EXPECT_EQ(cp932_fold(std::string("行くよ") + f.typed + f.typed + "!"),
                  std::string("行くよ") + f.folded + f.folded + "!");
    }
    for (const char* kept : {"", "~-|", "ABC表ソ", "～∥－", "\u2015", "한국어", "🏃"}) {
        EXPECT_EQ(cp932_fold(kept), kept) << kept;
    }
}

// A file name in Shift-JIS bytes decodes only when it is valid CP932 and encodes back to the very
// same bytes, so that the decoded name finds the file again; UTF-8 is told from other bytes.
TEST(Cp932, ExactDecodingOfStoredNames) {
    EXPECT_EQ(cp932_to_utf8_exact("\x82\xBB\x82\xE9\x82\xCB.WAV"), "そるね.WAV");
    EXPECT_EQ(cp932_to_utf8_exact("\x95\x5C"), "表");
    EXPECT_EQ(cp932_to_utf8_exact("plain"), "plain");
    for (const std::string& bad : {std::string("\x85\x40"),         // unassigned row
                                   std::string("A\x95"),            // lone lead byte
                                   std::string("\x87\x90"),         // ≒, stored as 81 E0 instead
                                   std::string("\xE3\x81\x82")}) {  // あ in UTF-8 is no CP932
        EXPECT_FALSE(cp932_to_utf8_exact(bad).has_value()) << bad;
    }
    EXPECT_TRUE(valid_utf8("そるね.WAV"));
    EXPECT_TRUE(valid_utf8(""));
    EXPECT_FALSE(valid_utf8("\x82\xBB\x82\xE9"));
    EXPECT_FALSE(valid_utf8("\xE3\x81"));
}

}  // namespace
}  // namespace zorven::platform
