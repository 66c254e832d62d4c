// SPDX-License-Identifier: MIT
// The character data file: the key tables, the loose reader, the exact 28-line writer and the
// failures, each reported in a message box and each leaving seats and files as they were.

#include "chardata/chardata.h"

#include "platform/cp932.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "tests/chardata/byte_values.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zorven {
namespace {

namespace fs = std::filesystem;

// The key names as the file holds them, written out here rather than taken from the tables.
const char* const message_keys[] = {"PMSUP",     "PMSKEEP",   "PMSDOWN",  "PMBOMBA",   "PMBOMBH",
                                    "PMBOMBD",   "PMSELFH",   "PMLASERS", "PMLASERSH", "PMLASERUH",
                                    "PMLASERSM", "PMLASERUM", "PMKRTOP",  "PMKRMID",   "PMKRLAST",
                                    "PMHELLO",   "PMTOK",     "PMTNG"};
const char* const wave_keys[] = {"WAVFSUP", "WAVFSKEEP", "WAVFSDOWN", "WAVFHELLO"};

using Seat = std::map<std::string, std::string>;

// Every field of seat p, named by its file key; the fields no file line holds by their own name.
Seat seat(std::int16_t p) {
    Seat s{{"NAME", PLNAME[p]},       {"SNAME", PLSNAME[p]},     {"YOURINFO", YOURINFO[p]},
           {"WAVFINFO", WAVFINFO[p]}, {"PLMES19", PLMES[p][19]}, {"WAVFDIR", WAVFDIR[p]},
           {"CHDFNAME", CHDFNAME[p]}};
    for (int k = 1; k <= 18; ++k) s[message_keys[k - 1]] = PLMES[p][k];
    for (int w = 1; w <= 4; ++w) s[wave_keys[w - 1]] = WAVFNAME[p][w];
    return s;
}

// Gives every field of seat p a value of its own, tagged with the seat.
void fill(std::int16_t p, const std::string& tag) {
    PLNAME[p] = tag + "名前";
    PLSNAME[p] = tag + "ｿﾙﾈ";
    YOURINFO[p] = tag + "info";
    WAVFINFO[p] = tag + "wavinfo";
    for (int k = 1; k <= 19; ++k) PLMES[p][k] = tag + "台詞" + std::to_string(k);
    for (int w = 1; w <= 4; ++w) WAVFNAME[p][w] = tag + std::to_string(w) + ".WAV";
    WAVFDIR[p] = "C:\\" + tag;
    CHDFNAME[p] = "";
    chd_bytes[p] = {};
}

std::string cp932(const std::string& utf8) {
    const auto bytes = platform::utf8_to_cp932(utf8);
    EXPECT_TRUE(bytes.has_value()) << utf8;
    return bytes.value_or("");
}

class CharData : public ::testing::Test {
protected:
    void SetUp() override {
        PMKEYINIT();
        WAVFKEYINIT();
        fill(1, "1:");
        fill(2, "2:");
        fill(3, "3:");
        platform::set_msgbox_handler(
            [this](const std::string& text) { messages_.push_back(text); });
        std::string templ = (fs::temp_directory_path() / "zorven-chd-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        native_dir_ = templ;
        dir_ = platform::from_native(templ);
        // Saves in place keep their journals in the player's data directory, a scratch of its
        // own.
        std::string data = (fs::temp_directory_path() / "zorven-chd-data-XXXXXX").string();
        ASSERT_NE(::mkdtemp(data.data()), nullptr);
        native_data_ = data;
        platform::set_app_dir(platform::from_native(data + "/player"));
    }
    void TearDown() override {
        platform::set_app_dir("");
        platform::set_msgbox_handler({});
        std::error_code ec;
        fs::remove_all(native_dir_, ec);
        fs::remove_all(native_data_, ec);
    }
    std::string native(const std::string& name) const { return native_dir_ + "/" + name; }
    std::string dos(const std::string& name) const { return dir_ + "\\" + name; }
    std::string read(const std::string& name) const {
        std::ifstream in(native(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(native_dir_)) names.insert(e.path().filename());
        return names;
    }

    std::vector<std::string> messages_;
    std::string native_dir_;
    std::string native_data_;
    std::string dir_;
};

// The key tables hold the fixed names at their fixed indexes; lookups trim spaces, match case,
// and never reach the unnamed entry 19.
TEST_F(CharData, KeyTablesAndLookups) {
    for (int k = 1; k <= 18; ++k) EXPECT_EQ(PMKEY[k], message_keys[k - 1]) << k;
    EXPECT_EQ(PMKEY[19], "");
    for (int w = 1; w <= 4; ++w) EXPECT_EQ(WAVFKEY[w], wave_keys[w - 1]) << w;

    struct Case {
        const char* key;
        int pm;
        int wavf;
    };
    const Case cases[] = {
        {"PMSUP", 1, 0},   {"  PMHELLO ", 16, 0}, {"PMTNG", 18, 0},     {"pmsup", 0, 0},
        {"PMSUP\t", 0, 0}, {"WAVFSUP", 0, 1},     {" WAVFHELLO", 0, 4}, {"NAME", 0, 0},
        {"", 0, 0},        {"   ", 0, 0},         {"PM SUP", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(PMKEYNO(c.key), c.pm);
        EXPECT_EQ(WAVFKEYNO(c.key), c.wavf);
    }
}

struct ReadCase {
    const char* what;
    std::string file;  // UTF-8 text, written in CP932; raw bytes when raw is set
    bool raw;
    std::vector<std::pair<std::string, std::string>> changes;
};

// Reading applies exactly the usable entry lines, last one winning, and leaves every other
// field of the seat, and every other seat, as it was.
TEST_F(CharData, ReaderAppliesOnlyUsableEntries) {
    const std::string geta = platform::cp932_replacement;
    const ReadCase cases[] = {
        {"only a NAME line", "NAME=ゆりえ\r\n", false, {{"NAME", "ゆりえ"}}},
        {"spaces and case in keys",
         "NAME =x\r\n NAME=y\r\nName=z\r\n  PMSUP=a\r\nPMSKEEP =b\r\n WAVFHELLO  =c.wav\r\n"
         "pmsdown=d\r\nPMS DOWN=e\r\n",
         false,
         {{"PMSUP", "a"}, {"PMSKEEP", "b"}, {"WAVFHELLO", "c.wav"}}},
        {"values after the first =",
         "PMTOK=a=b=\r\nPMTNG=\r\n=NAME=x\r\nNAME\r\nPMSDOWN\r\n\r\n",
         false,
         {{"PMTOK", "a=b="}, {"PMTNG", ""}}},
        {"comments and unknown keys",
         "REM NAME=x\r\nREMARK=y\r\nrem NAME=z\r\nREM=w\r\nREM "
         "PMSUP=v\r\nPMSUP2=u\r\nPLMES19=t\r\n",
         false,
         {}},
        {"the unnamed entry cannot be written", " =x\r\n   =y\r\n\t=z\r\n", false, {}},
        {"values keep spaces and double-byte characters",
         "SNAME=  長い 名前  \r\nPMSUP=表示=ソ\r\nYOURINFO=ﾃﾞｰﾀ①～\\ \r\n",
         false,
         {{"SNAME", "  長い 名前  "}, {"PMSUP", "表示=ソ"}, {"YOURINFO", "ﾃﾞｰﾀ①～\\ "}}},
        {"any order, last wins, bare LF",
         "WAVFHELLO=a.wav\nNAME=n\nWAVFHELLO=b.wav\nPMHELLO=x\nPMHELLO=\n",
         false,
         {{"WAVFHELLO", "b.wav"}, {"NAME", "n"}, {"PMHELLO", ""}}},
        {"bare CR, mixed ends, no final end",
         "NAME=a\rSNAME=b\r\r\nYOURINFO=c\n\rWAVFINFO=d",
         false,
         {{"NAME", "a"}, {"SNAME", "b"}, {"YOURINFO", "c"}, {"WAVFINFO", "d"}}},
        {"any version or none", "VER=DOS/0.1\r\nVER=\r\nPMKRTOP=v\r\n", false, {{"PMKRTOP", "v"}}},
        {"bytes that are no CP932 become the geta mark",
         std::string("NAME=A\x80"
                     "B\r\nSNAME=X\x95\r\nYOURINFO=y\x95=\r\nPMSUP\x95=z\r\n"),
         true,
         {{"NAME", "A" + geta + "B"}, {"SNAME", "X" + geta}, {"YOURINFO", "y" + geta + "="}}},
        {"an empty file", "", false, {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        fill(2, "2:");
        Seat expected = seat(2);
        for (const auto& [key, value] : c.changes) expected.at(key) = value;
        const Seat one = seat(1), three = seat(3);

        read_chd_bytes(2, c.raw ? c.file : cp932(c.file));

        EXPECT_EQ(seat(2), expected);
        EXPECT_EQ(seat(1), one);
        EXPECT_EQ(seat(3), three);
    }
    EXPECT_TRUE(messages_.empty());
}

// No byte before a line end takes the line end with it: after every byte 0x80..0xFF (a lead
// byte left alone, or no CP932 at all) the next line is still read, for each kind of line end.
TEST_F(CharData, ABrokenCharacterNeverSwallowsTheLineEnd) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        for (const std::string end : {"\r\n", "\n", "\r"}) {
            SCOPED_TRACE(testing::Message() << "byte " << b << ", end " << end.size());
            PLSNAME[2] = "";
            read_chd_bytes(2,
                           "NAME=" + std::string(1, static_cast<char>(b)) + end + "SNAME=s" + end);
            EXPECT_EQ(PLSNAME[2], "s");
            EXPECT_EQ(PLNAME[2].find_first_of("\r\n"), std::string::npos);
        }
    }
}

// One 0x1A byte at the very end of a file (the old end-of-file mark), after the last line end or
// right after the last value, is not data; one anywhere else, or a second one, is (read as the
// codec reads that byte).
TEST_F(CharData, ATrailingEndOfFileMarkIsNoData) {
    struct Case {
        std::string bytes;
        std::string hello;  // WAVFNAME(2, 4) afterwards
    };
    const std::string mark = platform::cp932_to_utf8("\x1A");
    const Case cases[] = {
        {"NAME=n\r\nWAVFHELLO=BYE.WAV\r\n\x1A", "BYE.WAV"},
        {"NAME=n\r\nWAVFHELLO=BYE.WAV\x1A", "BYE.WAV"},
        {"NAME=n\nWAVFHELLO=BYE.WAV\n\x1A", "BYE.WAV"},
        {"WAVFHELLO=BYE.WAV\x1A\x1A", "BYE.WAV" + mark},
        {"WAVFHELLO=BYE\x1A.WAV\r\n", "BYE" + mark + ".WAV"},
        {"WAVFHELLO=BYE.WAV\x1A\r\n", "BYE.WAV" + mark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        WAVFNAME[2][4] = "old";
        read_chd_bytes(2, c.bytes);
        EXPECT_EQ(WAVFNAME[2][4], c.hello);
    }
    // The same through READCHD, from a file.
    std::ofstream(native("EOF.CHD"), std::ios::binary) << "PMHELLO=やあ\r\nWAVFSUP=UP.WAV\x1A";
    CHDFNAME[3] = dos("EOF.CHD");
    READCHD(3);
    EXPECT_EQ(WAVFNAME[3][1], "UP.WAV");
    EXPECT_TRUE(messages_.empty());
}

// A character data file stored under its name in Shift-JIS bytes (in a directory so named too)
// is read by its UTF-8 name, and saving under that name replaces that very file.
TEST_F(CharData, FilesNamedInShiftJisAreReadAndSaved) {
    const std::string dir_bytes = cp932("パック"), file_bytes = cp932("そるね.CHD");
    fs::create_directory(native(dir_bytes));
    std::ofstream(native(dir_bytes + "/" + file_bytes), std::ios::binary)
        << cp932("NAME=そるね\r\nPMSUP=行くよ～\r\n");
    CHDFNAME[2] = dos("パック\\そるね.CHD");
    READCHD(2);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(PLNAME[2], "そるね");
    EXPECT_EQ(PLMES[2][1], "行くよ～");

    PLMES[2][1] = "保存した";
    SAVECHD(2);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(listing(), std::set<std::string>{dir_bytes});
    std::set<std::string> inside;
    for (const auto& e : fs::directory_iterator(native(dir_bytes))) {
        inside.insert(e.path().filename());
    }
    EXPECT_EQ(inside, std::set<std::string>{file_bytes});
    EXPECT_NE(read(dir_bytes + "/" + file_bytes).find(cp932("\r\nPMSUP=保存した\r\n")),
              std::string::npos);
}

struct SaveCase {
    const char* what;
    std::function<void()> set_seat;
    std::vector<std::string> lines;  // UTF-8, as the file must hold them
};

// SAVECHD writes exactly the 28 lines in CP932 with CR LF: header with the version, VER, the
// four names and comments, 18 message keys and 4 wave keys, empty values included.
TEST_F(CharData, SaveWritesTheExact28Lines) {
    const SaveCase cases[] = {
        {"filled",
         [] {
             PLNAME[2] = "そるね";
             PLSNAME[2] = "ｿﾙﾈ ﾃﾞｽ";
             YOURINFO[2] = " 作者 = 私 ";
             WAVFINFO[2] = "";
             for (int k = 1; k <= 19; ++k) PLMES[2][k] = "";
             PLMES[2][1] = "表示";
             PLMES[2][2] = "速度キープ";
             PLMES[2][16] = "よろしく①～";
             PLMES[2][18] = "=";
             PLMES[2][19] = "never written";
             WAVFNAME[2] = {"", "C:\\表\\TADA.WAV", "DING.WAV", "", ""};
         },
         {"REM 「ZORVEN for WINDOWS」ﾃﾞｰﾀﾌｧｲﾙWIN/0.59P",
          "VER=WIN/0.59P",
          "NAME=そるね",
          "SNAME=ｿﾙﾈ ﾃﾞｽ",
          "YOURINFO= 作者 = 私 ",
          "WAVFINFO=",
          "PMSUP=表示",
          "PMSKEEP=速度キープ",
          "PMSDOWN=",
          "PMBOMBA=",
          "PMBOMBH=",
          "PMBOMBD=",
          "PMSELFH=",
          "PMLASERS=",
          "PMLASERSH=",
          "PMLASERUH=",
          "PMLASERSM=",
          "PMLASERUM=",
          "PMKRTOP=",
          "PMKRMID=",
          "PMKRLAST=",
          "PMHELLO=よろしく①～",
          "PMTOK=",
          "PMTNG==",
          "WAVFSUP=C:\\表\\TADA.WAV",
          "WAVFSKEEP=DING.WAV",
          "WAVFSDOWN=",
          "WAVFHELLO="}},
        {"all empty",
         [] {
             PLNAME[2] = PLSNAME[2] = YOURINFO[2] = WAVFINFO[2] = "";
             for (int k = 1; k <= 19; ++k) PLMES[2][k] = "";
             for (int w = 1; w <= 4; ++w) WAVFNAME[2][w] = "";
         },
         {"REM 「ZORVEN for WINDOWS」ﾃﾞｰﾀﾌｧｲﾙWIN/0.59P",
          "VER=WIN/0.59P",
          "NAME=",
          "SNAME=",
          "YOURINFO=",
          "WAVFINFO=",
          "PMSUP=",
          "PMSKEEP=",
          "PMSDOWN=",
          "PMBOMBA=",
          "PMBOMBH=",
          "PMBOMBD=",
          "PMSELFH=",
          "PMLASERS=",
          "PMLASERSH=",
          "PMLASERUH=",
          "PMLASERSM=",
          "PMLASERUM=",
          "PMKRTOP=",
          "PMKRMID=",
          "PMKRLAST=",
          "PMHELLO=",
          "PMTOK=",
          "PMTNG=",
          "WAVFSUP=",
          "WAVFSKEEP=",
          "WAVFSDOWN=",
          "WAVFHELLO="}},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.lines.size(), 28u);
        c.set_seat();
        CHDFNAME[2] = dos("A.CHD");
        SAVECHD(2);

        std::string expected;
        for (const std::string& line : c.lines) expected += cp932(line) + "\r\n";
        EXPECT_EQ(read("A.CHD"), expected);
        EXPECT_TRUE(messages_.empty());
    }
    // The header's bytes themselves: 「 81 75, 」 81 76, half-width ﾃﾞｰﾀﾌｧｲﾙ one byte each.
    const std::string header =
        "REM \x81\x75ZORVEN for WINDOWS\x81\x76\xC3\xDE\xB0\xC0\xCC\xA7\xB2\xD9WIN/0.59P\r\n";
    EXPECT_EQ(read("A.CHD").substr(0, header.size()), header);
    EXPECT_EQ(listing(), std::set<std::string>{"A.CHD"});
}

// A file saved from seat 2 over an older file and loaded into seat 3 gives seat 3 every stored
// field of seat 2; what the file does not hold stays seat 3's own.
TEST_F(CharData, SaveAndReadBackIntoAnotherSeat) {
    PLNAME[2] = " そるね ";
    PLSNAME[2] = "";
    YOURINFO[2] = "a=b";
    WAVFINFO[2] = "REM 表 ";
    PLMES[2][5] = "ﾎﾞﾑ\\";
    PLMES[2][17] = " =";
    WAVFNAME[2][4] = "C:\\ソ\\HELLO.WAV";
    CHDFNAME[1] = CHDFNAME[2] = CHDFNAME[3] = dos("表.CHD");
    SAVECHD(1);
    SAVECHD(2);
    const Seat two = seat(2), three = seat(3);

    READCHD(3);

    Seat expected = two;
    for (const char* own : {"PLMES19", "WAVFDIR"}) expected.at(own) = three.at(own);
    EXPECT_EQ(seat(3), expected);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(listing(), std::set<std::string>{"表.CHD"});
}

// Where two files first differ, for the failure message.
std::size_t first_difference(const std::string& a, const std::string& b) {
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                    a.begin());
}

// Whatever bytes a field holds, a load and a save with no edit give the file byte for byte, and
// so does the same with that file loaded into another seat. The texts read are the ones the
// codec gives for those bytes (the geta mark for what it cannot read).
TEST_F(CharData, LoadAndSaveWithoutEditKeepEveryByte) {
    for (const chd_files::Values& c : chd_files::byte_values()) {
        SCOPED_TRACE(c.what);
        const std::string file = chd_files::saved_file(c.values);
        std::ofstream(native("IN.CHD"), std::ios::binary) << file;
        CHDFNAME[2] = dos("IN.CHD");
        READCHD(2);
        EXPECT_EQ(PLNAME[2], platform::cp932_to_utf8(c.values[0]));
        EXPECT_EQ(PLMES[2][1], platform::cp932_to_utf8(c.values[4]));
        CHDFNAME[2] = dos("OUT.CHD");
        SAVECHD(2);
        const std::string out = read("OUT.CHD");
        EXPECT_TRUE(out == file) << "they differ from byte " << first_difference(file, out);
        CHDFNAME[3] = dos("OUT.CHD");
        READCHD(3);
        CHDFNAME[3] = dos("AGAIN.CHD");
        SAVECHD(3);
        const std::string again = read("AGAIN.CHD");
        EXPECT_TRUE(again == file) << "they differ from byte " << first_difference(file, again);
        EXPECT_EQ(messages_, std::vector<std::string>{});
        fill(2, "2:");
        fill(3, "3:");
    }
}

struct Encoded {
    const char* what;
    std::string text;   // an edited field's text, UTF-8
    std::string bytes;  // what the save writes for it
};

// An edited field is encoded whole, one code for each character: of the codes the page has for
// one character, the JIS X 0208 code before NEC's row 13, row 13 before IBM's extensions, and
// those before the NEC-selected IBM extensions; the geta mark, which stands for bytes the page
// does not map, is 81 AC. The same field not edited keeps the bytes it was read from.
TEST_F(CharData, AnEditedFieldIsEncodedWhole) {
    const Encoded cases[] = {
        {"NEC row 13 ≒ (87 90), JIS X 0208 81 E0", "≒", "\x81\xE0"},
        {"NEC row 13 ∵ (87 9A), IBM ∵ (FA 5B), JIS X 0208 81 E6", "∵", "\x81\xE6"},
        {"IBM Ⅰ (FA 4A), NEC row 13 87 54", "Ⅰ", "\x87\x54"},
        {"IBM ㈱ (FA 58), NEC row 13 87 8A", "㈱", "\x87\x8A"},
        {"NEC-selected 纊 (ED 40), IBM FA 5C", "纊", "\xFA\x5C"},
        {"NEC-selected ⅰ (EE EF), IBM FA 40", "ⅰ", "\xFA\x40"},
        {"￢ (EE F9, FA 54), JIS X 0208 81 CA", "￢", "\x81\xCA"},
        {"the geta mark", "〓", "\x81\xAC"},
        {"user-defined F0 40", "\uE000", "\xF0\x40"},
    };
    const std::string read_as[] = {"\x87\x90", "\xFA\x5B", "\xFA\x4A", "\xFA\x58", "\xED\x40",
                                   "\xEE\xEF", "\xEE\xF9", "\x80",     "\xF0\x40"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Encoded& c = cases[i];
        SCOPED_TRACE(c.what);
        read_chd_bytes(2, "PMSUP=" + read_as[i] + "\r\nPMSKEEP=" + read_as[i] + "\r\n");
        ASSERT_EQ(PLMES[2][1], c.text);
        PLMES[2][1] += "!";
        const std::optional<std::string> file = chd_file_bytes(2);
        ASSERT_TRUE(file.has_value());
        EXPECT_NE(file->find("\r\nPMSUP=" + c.bytes + "!\r\n"), std::string::npos);
        EXPECT_NE(file->find("\r\nPMSKEEP=" + read_as[i] + "\r\n"), std::string::npos);
    }

    // The whole field: its other duplicate codes and unmapped bytes go with the edit.
    read_chd_bytes(2,
                   "PMHELLO=\x87\x90\xED\x40\x80\xFA\x4A"
                   "a\x81\r\nNAME=\xED\x40\r\n");
    PLMES[2][PMHELLO] = "x" + PLMES[2][PMHELLO];
    const std::optional<std::string> file = chd_file_bytes(2);
    ASSERT_TRUE(file.has_value());
    EXPECT_NE(file->find("\r\nPMHELLO=x\x81\xE0\xFA\x5C\x81\xAC\x87\x54"
                         "a\x81\xAC\r\n"),
              std::string::npos);
    EXPECT_NE(file->find("\r\nNAME=\xED\x40\r\n"), std::string::npos);

    // Edited back to the text it was read as, a field is as if not edited; a later line of the
    // same key gives the bytes it is read from; SETCHDKEY with no bytes stores a text of no file.
    read_chd_bytes(2, "PMSUP=\x87\x90\r\n PMSUP =\x87\x9A\r\nWAVFSUP=\xED\x40.WAV\r\n");
    PLMES[2][1] = "変";
    PLMES[2][1] = "∵";
    SETCHDKEY(2, "WAVFSUP", "纊.WAV");
    const std::optional<std::string> again = chd_file_bytes(2);
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(again->find("\r\nPMSUP=\x87\x9A\r\n"), std::string::npos);
    EXPECT_NE(again->find("\r\nWAVFSUP=\xFA\x5C.WAV\r\n"), std::string::npos);
}

// An edit the file cannot keep is refused as before, however the other fields were read: the
// save fails as a whole with the illegal-character number and leaves the earlier file as it was.
TEST_F(CharData, AnEditTheFileCannotKeepIsStillRefused) {
    const std::string file = chd_files::saved_file(chd_files::byte_values().back().values);
    std::ofstream(native("IN.CHD"), std::ios::binary) << file;
    CHDFNAME[2] = dos("IN.CHD");
    READCHD(2);
    const struct {
        std::string edit;
        std::string why;  // the message's second line
    } edits[] = {{"소리", "YOURINFO の文字「소」(U+C18C)はファイルに書けません"},
                 {"二\n行", "YOURINFO の改行はファイルに書けません"}};
    for (const auto& [edit, why] : edits) {
        SCOPED_TRACE(edit);
        messages_.clear();
        const std::string before = YOURINFO[2];
        YOURINFO[2] += edit;
        SAVECHD(2);
        EXPECT_EQ(messages_,
                  std::vector<std::string>{"ファイルが作れません/SAVECHD/" + dos("IN.CHD") + "/ " +
                                           std::to_string(EILSEQ) + NL + why});
        EXPECT_TRUE(read("IN.CHD") == file);
        YOURINFO[2] = before;
    }
    messages_.clear();
    SAVECHD(2);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(read("IN.CHD") == file);
}

struct Failure {
    const char* what;
    std::function<void()> act;
    std::string message;
};

// Every failure shows its one message and changes no seat and no file.
TEST_F(CharData, FailuresShowTheirMessageAndChangeNothing) {
    std::ofstream(native("plain")) << "p";
    fs::create_directory(native("sub"));
    const std::string mem = "C:\\proc\\self\\mem";
    const auto save = [](std::int16_t p, const std::string& name) {
        return [p, name] {
            CHDFNAME[2] = name;
            SAVECHD(p);
        };
    };
    const auto load = [](std::int16_t p, const std::string& name) {
        return [p, name] {
            CHDFNAME[2] = name;
            READCHD(p);
        };
    };
    const std::string bad_load = "READCHD で,人数指定エラーが発生しました";
    const std::string bad_save = "SAVECHD で,人数指定エラーが発生しました";
    const std::string not_found = "ファイルが見つかりません/READCHD";
    const std::string cannot_create = "ファイルが作れません/SAVECHD/";
    const Failure cases[] = {
        {"load into seat 0", load(0, dos("plain")), bad_load},
        {"load into seat 4", load(4, dos("plain")), bad_load},
        {"load a missing file", load(2, dos("none.CHD")), not_found},
        {"load a directory", load(2, dos("sub")), not_found},
        {"load from another drive", load(2, "D:\\A.CHD"), not_found},
        {"load a file that fails while read", load(2, mem),
         "ファイルが読めません/READCHD/" + mem + "/ " + std::to_string(EIO)},
        {"save seat 0", save(0, dos("A.CHD")), bad_save},
        {"save seat -1", save(-1, dos("A.CHD")), bad_save},
        {"save seat 4", save(4, dos("A.CHD")), bad_save},
        {"save to a directory", save(2, dos("sub")),
         cannot_create + dos("sub") + "/ " + std::to_string(EISDIR)},
        {"save to a name ending in a backslash", save(2, dir_ + "\\"),
         cannot_create + dir_ + "\\/ " + std::to_string(EISDIR)},
        {"save below a plain file", save(2, dos("plain\\A.CHD")),
         cannot_create + dos("plain\\A.CHD") + "/ " + std::to_string(ENOTDIR)},
        {"save to another drive", save(2, "D:\\A.CHD"),
         cannot_create + "D:\\A.CHD/ " + std::to_string(ENOENT)},
    };
    ASSERT_TRUE(platform::read_whole_file("/proc/self/mem", 1).opened);
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        const Seat one = seat(1), three = seat(3);
        Seat two = seat(2);

        c.act();

        two.at("CHDFNAME") = CHDFNAME[2];
        EXPECT_EQ(messages_, std::vector<std::string>{c.message});
        EXPECT_EQ(seat(1), one);
        EXPECT_EQ(seat(2), two);
        EXPECT_EQ(seat(3), three);
        EXPECT_EQ(listing(), (std::set<std::string>{"plain", "sub"}));
        EXPECT_TRUE(fs::is_empty(native("sub")));
    }
}

// A file that reads but whose decoding finds no memory (an address-space limit of what the
// process maps now and a little more, in a child process) is reported with its name, and the
// seat keeps every field as it was, the entries before the big one included; once memory is
// there again the same file loads.
TEST_F(CharData, MemoryRunningOutWhileReadingChangesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit can hold";
#endif
    const std::size_t big = std::size_t{15} << 20;
    std::ofstream(native("BIG.CHD"), std::ios::binary)
        << cp932("PMSUP=新しい台詞\r\nNAME=") << std::string(big, 'A') << "\r\nSNAME=x\r\n";
    CHDFNAME[2] = dos("BIG.CHD");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // The child's exit status: 0 when READCHD said so and changed nothing, else the check that
    // failed. An exception ends it as it would end the program (noexcept: abort), never reaching
    // the test runner's copy in the child. The read (the file's 15 MB) fits in the limit, the
    // decoding (three bytes of room a byte) does not.
    if (pid == 0)
        [&]() noexcept {
            const Seat before = seat(2);
            std::ifstream statm("/proc/self/statm");
            std::size_t pages = 0;
            statm >> pages;
            rlimit r{};
            ::getrlimit(RLIMIT_AS, &r);
            r.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + 3 * big;
            ::setrlimit(RLIMIT_AS, &r);
            messages_.clear();
            READCHD(2);
            r.rlim_cur = r.rlim_max;
            ::setrlimit(RLIMIT_AS, &r);
            if (messages_ !=
                std::vector<std::string>{"メモリが足りません/READCHD/" + CHDFNAME[2]}) {
                ::_exit(2);
            }
            ::_exit(seat(2) == before ? 0 : 3);
        }();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not the one message; 3: the seat changed";
    messages_.clear();
    READCHD(2);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(PLNAME[2].size(), big);
    EXPECT_EQ(PLMES[2][1], "新しい台詞");
}

struct FailedSave {
    const char* what;
    std::function<void()> arm;     // makes the next save fail
    std::function<void()> disarm;  // undoes it
    int error;
    std::string why = {};  // the message's second line, naming the value: none for a disk fault
};

// A save that fails while creating or writing leaves the earlier file byte for byte as it was,
// with no temporary file beside it. Resource limits make the failures real even for root,
// whom file permissions do not stop. A value the file cannot hold is named in the message, by
// its key and its first character that cannot be written (or its line break).
TEST_F(CharData, FailedSaveLeavesTheEarlierFileUntouched) {
    rlimit saved_fsize{}, saved_nofile{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_fsize), 0);
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_nofile), 0);
    const FailedSave cases[] = {
        {"write fails as on a full disk (file size limit)",
         [&] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = saved_fsize;
             small.rlim_cur = 100;
             ::setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] {
             ::setrlimit(RLIMIT_FSIZE, &saved_fsize);
             std::signal(SIGXFSZ, SIG_DFL);
         },
         EFBIG},
        {"no file can be created (descriptor limit)",
         [&] {
             const int lowest_free = ::dup(0);
             ::close(lowest_free);
             rlimit none = saved_nofile;
             none.rlim_cur = static_cast<rlim_t>(lowest_free);
             ::setrlimit(RLIMIT_NOFILE, &none);
         },
         [&] { ::setrlimit(RLIMIT_NOFILE, &saved_nofile); }, EMFILE},
        {"a value CP932 cannot hold", [] { PLNAME[2] = "走る🏃"; }, [] { PLNAME[2] = "名前"; },
         EILSEQ, "NAME の文字「🏃」(U+1F3C3)はファイルに書けません"},
        {"a value with a line feed", [] { PLMES[2][3] = "a\nNAME=x"; },
         [] { PLMES[2][3] = "減速"; }, EILSEQ, PMKEY[3] + " の改行はファイルに書けません"},
        {"a value with a carriage return", [] { YOURINFO[2] = "a\rNAME=x"; },
         [] { YOURINFO[2] = "作者"; }, EILSEQ, "YOURINFO の改行はファイルに書けません"},
        {"a value with é and — (U+2014)", [] { WAVFNAME[2][2] = "曲é—.WAV"; },
         [] { WAVFNAME[2][2] = "DING.WAV"; }, EILSEQ,
         WAVFKEY[2] + " の文字「é」(U+00E9)はファイルに書けません"},
    };
    for (const FailedSave& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        CHDFNAME[1] = CHDFNAME[2] = dos("A.CHD");
        SAVECHD(1);
        const std::string earlier = read("A.CHD");
        ASSERT_GT(earlier.size(), 100u);
        ASSERT_TRUE(messages_.empty());
        // Seat 2 can be saved until the case's own fault is armed, so no earlier case masks it.
        ASSERT_TRUE(chd_file_bytes(2).has_value());

        c.arm();
        SAVECHD(2);
        c.disarm();

        EXPECT_EQ(messages_, std::vector<std::string>{
                                 "ファイルが作れません/SAVECHD/" + dos("A.CHD") + "/ " +
                                 std::to_string(c.error) + (c.why.empty() ? "" : NL + c.why)});
        EXPECT_EQ(read("A.CHD"), earlier);
        EXPECT_EQ(listing(), std::set<std::string>{"A.CHD"});
    }
}

// A save onto what is no regular file, named directly or through a link, shows the
// create-failure message and leaves it as it was; a save onto a hard-linked file or onto
// another user's file (made as root) succeeds and keeps the links, the owner and the group.
TEST_F(CharData, SaveWritesOnlyRegularFilesAndKeepsLinksAndOwner) {
    // The test's own twin of /dev/null, so that a fault cannot replace the system's.
    const bool node = ::mknod(native("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    ASSERT_EQ(::mkfifo(native("pipe.CHD").c_str(), 0600), 0);
    fs::create_directory(native("sub"));
    fs::create_symlink(native("null"), native("dev.CHD"));
    fs::create_symlink(native("sub"), native("dir.CHD"));
    struct Refused {
        std::string name;
        int error;
    };
    std::vector<Refused> refused = {{"pipe.CHD", ENODEV}, {"dir.CHD", EISDIR}};
    if (node) refused.push_back({"dev.CHD", ENODEV});
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        CHDFNAME[2] = dos(c.name);
        SAVECHD(2);
        EXPECT_EQ(messages_,
                  std::vector<std::string>{"ファイルが作れません/SAVECHD/" + dos(c.name) + "/ " +
                                           std::to_string(c.error)});
    }
    struct stat st {};
    EXPECT_TRUE(::lstat(native("pipe.CHD").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(!node || (::lstat(native("null").c_str(), &st) == 0 && S_ISCHR(st.st_mode)));
    EXPECT_TRUE(fs::is_symlink(native("dev.CHD")));
    EXPECT_TRUE(fs::is_symlink(native("dir.CHD")));
    EXPECT_TRUE(fs::is_empty(native("sub")));

    CHDFNAME[1] = dos("A.CHD");
    SAVECHD(1);
    ASSERT_EQ(::link(native("A.CHD").c_str(), native("B.CHD").c_str()), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(native("A.CHD").c_str(), 4321, 8765), 0);
    }
    messages_.clear();
    CHDFNAME[2] = dos("B.CHD");
    SAVECHD(2);
    EXPECT_TRUE(messages_.empty());
    const std::string two = read("B.CHD");
    EXPECT_NE(two.find("NAME=" + cp932("2:名前") + "\r\n"), std::string::npos);
    EXPECT_EQ(read("A.CHD"), two);
    ASSERT_EQ(::stat(native("A.CHD").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
    }
    std::set<std::string> names = {"A.CHD", "B.CHD", "dev.CHD", "dir.CHD", "pipe.CHD", "sub"};
    if (node) names.insert("null");
    EXPECT_EQ(listing(), names);
}

// One way a save meets the file size limit: the path it takes and where the limit stops it.
struct LimitedSave {
    const char* what;
    bool hard_link;      // the file has a second name: rewritten in place
    bool read_only_dir;  // its directory takes no new file: rewritten in place
    bool other_group;    // a group a new file could not keep: rewritten in place
    rlim_t limit;        // 100: no file of the save can be written; 4000: the old contents can
                         // be kept, the new ones cannot
};

// A save over the file size limit shows the create-failure message with EFBIG and leaves the
// earlier file whole, on every path: renamed over, or rewritten in place (where the limit may
// stop the rewrite half-way, after the old contents were kept), with nothing of the save left.
// The save runs in a process of its own, as the player nobody where the tests run as root
// (root may write any directory), its message sent back through a pipe.
TEST_F(CharData, SaveOverTheFileSizeLimitIsReportedAndKeepsTheFile) {
    const bool root = ::geteuid() == 0;
    constexpr uid_t nobody = 65534;
    const LimitedSave cases[] = {
        {"renamed over", false, false, false, 100},
        {"hard-linked", true, false, false, 100},
        {"hard-linked, stopped in the rewrite", true, false, false, 4000},
        {"in a read-only directory", false, true, false, 100},
        {"in a read-only directory, stopped in the rewrite", false, true, false, 4000},
        {"of another group", false, false, true, 4000},
    };
    if (root) {
        ASSERT_EQ(::chown(native_dir_.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chown(native_data_.c_str(), nobody, nobody), 0);
    }
    PLMES[2][1] = std::string(10000, 'x');
    for (const LimitedSave& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.other_group && !root) continue;  // only root can give a file such a group
        ::chmod(native_dir_.c_str(), 0755);
        std::error_code ec;
        fs::remove(native("A.CHD"), ec);
        fs::remove(native("B.CHD"), ec);
        CHDFNAME[1] = CHDFNAME[2] = dos("A.CHD");
        messages_.clear();
        SAVECHD(1);
        const std::string earlier = read("A.CHD");
        ASSERT_TRUE(messages_.empty());
        ASSERT_LT(earlier.size(), 1000u);
        // The player's data directory, which that save made, is made again by the player's.
        fs::remove_all(native_data_ + "/player", ec);
        if (root) {
            ASSERT_EQ(::chown(native("A.CHD").c_str(), nobody, c.other_group ? 8765 : nobody), 0);
        }
        if (c.hard_link) {
            ASSERT_EQ(::link(native("A.CHD").c_str(), native("B.CHD").c_str()), 0);
        }
        const std::set<std::string> names = listing();
        if (c.read_only_dir) {
            ASSERT_EQ(::chmod(native_dir_.c_str(), 0555), 0);
        }

        int said[2];
        ASSERT_EQ(::pipe(said), 0);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(said[0]);
            if (root &&
                (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
                ::_exit(1);
            }
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit r{};
            ::getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = c.limit;
            ::setrlimit(RLIMIT_FSIZE, &r);
            platform::set_msgbox_handler([&](const std::string& text) {
                (void)!::write(said[1], text.data(), text.size());
            });
            SAVECHD(2);
            ::_exit(0);
        }
        ::close(said[1]);
        std::string message;
        char buf[512];
        for (ssize_t n; (n = ::read(said[0], buf, sizeof buf)) > 0;) message.append(buf, n);
        ::close(said[0]);
        int status = -1;
        ::waitpid(pid, &status, 0);
        ::chmod(native_dir_.c_str(), 0755);

        EXPECT_EQ(status, 0);
        EXPECT_EQ(message,
                  "ファイルが作れません/SAVECHD/" + dos("A.CHD") + "/ " + std::to_string(EFBIG));
        EXPECT_EQ(read("A.CHD"), earlier);
        if (c.hard_link) {
            EXPECT_EQ(read("B.CHD"), earlier);
        }
        EXPECT_EQ(listing(), names);
        EXPECT_TRUE(!fs::exists(native_data_ + "/player") ||
                    fs::is_empty(native_data_ + "/player"));
    }
}

// Saves seat 2 over file name, hard-linked to a second one so that it is rewritten in place, in
// a process killed in the middle of the rewrite: the first bytes of the new contents are over
// the old ones when it dies. Returns how the process ended.
int save_killed_half_way(const std::string& name) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        platform::set_save_step_handler([name](const platform::SaveStep& s) {
            if (s.op == "rewrite") {
                std::fstream(name, std::ios::in | std::ios::out | std::ios::binary) << "NAME=torn";
                ::raise(SIGKILL);
            }
            return 0;
        });
        SAVECHD(2);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A save killed half-way through rewriting a file in place leaves its old contents in a journal;
// the next load of the file puts them back before reading, so the seat gets the old character
// whole and the file is whole on the disk again.
TEST_F(CharData, TheLoadAfterAKilledSaveReadsTheOldFileWhole) {
    CHDFNAME[1] = dos("A.CHD");
    SAVECHD(1);
    const std::string earlier = read("A.CHD");
    ASSERT_EQ(::link(native("A.CHD").c_str(), native("B.CHD").c_str()), 0);
    CHDFNAME[2] = dos("A.CHD");
    const int status = save_killed_half_way(native("A.CHD"));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_NE(read("A.CHD"), earlier) << "the save was not cut short";

    CHDFNAME[3] = dos("B.CHD");
    READCHD(3);

    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(PLNAME[3], "1:名前");
    EXPECT_EQ(PLMES[3][5], "1:台詞5");
    EXPECT_EQ(read("A.CHD"), earlier);
    EXPECT_EQ(read("B.CHD"), earlier);
    EXPECT_TRUE(fs::is_empty(native_data_ + "/player"));
}

}  // namespace
}  // namespace zorven
