// The character data file: the key tables, the loose reader, the exact 28-line writer and the
// failures, each reported in a message box and each leaving seats and files as they were.

#include "chardata/chardata.h"

#include "platform/cp932.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "state/game_state.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
    }
    void TearDown() override {
        platform::set_msgbox_handler({});
        std::error_code ec;
        fs::remove_all(native_dir_, ec);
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

}  // namespace
}  // namespace zorven
