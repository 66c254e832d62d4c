// The CP932 codec keeps the bytes that glibc's Shift-JIS would change, and refuses what it
// cannot encode.

#include "platform/cp932.h"

#include <gtest/gtest.h>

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
    ::testing::Values(RoundTrip{"\\", "\x5C"},                       // backslash stays 0x5C
                      RoundTrip{"~", "\x7E"},                        // tilde stays 0x7E
                      RoundTrip{"表", "\x95\x5C"},                   // trail byte 0x5C
                      RoundTrip{"～", "\x81\x60"},                   // U+FF5E full-width tilde
                      RoundTrip{"①", "\x87\x40"},                    // NEC special
                      RoundTrip{"ﾃﾞｰﾀ", "\xC3\xDE\xB0\xC0"},         // half-width katakana
                      RoundTrip{"C:\\表\\A.CHD", "C:\\\x95\x5C\\A.CHD"},
                      RoundTrip{"", ""}));

TEST(Cp932, RefusesCharactersOutsideTheCodePage) {
    EXPECT_FALSE(utf8_to_cp932("走る🏃").has_value());
    EXPECT_FALSE(cp932_encodable("🏃"));
    EXPECT_FALSE(cp932_encodable("한국어"));
    EXPECT_TRUE(cp932_encodable("あなたにらぶらぶ"));
}

TEST(Cp932, InvalidBytesBecomeAnEncodableGeta) {
    // A lone lead byte at the end and an undefined single byte (0x80).
    const std::string text = cp932_to_utf8(std::string("A\x80" "B\x95", 4));
    EXPECT_EQ(text, "A" + cp932_replacement + "B" + cp932_replacement);
    EXPECT_TRUE(cp932_encodable(text));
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

}  // namespace
}  // namespace zorven::platform
