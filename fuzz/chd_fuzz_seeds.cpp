// SPDX-License-Identifier: MIT
// Writes the seed corpus of the character data fuzzer into a directory: a file as SAVECHD
// writes it, and small files with the loose forms the reader accepts (other line ends,
// comments, spaced keys, repeated keys, values with "=", bytes that are no CP932), and lines
// of the bytes a value may hold whatever they decode to.

#include "chardata/chardata.h"
#include "fuzz/seed_main.h"
#include "platform/cp932.h"
#include "state/game_state.h"

#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace zorven;

std::string cp932(const std::string& utf8) {
    return platform::utf8_to_cp932(utf8).value_or("");
}

std::optional<fuzz::Seeds> chd_seeds(const std::filesystem::path&) {
    PMKEYINIT();
    WAVFKEYINIT();
    PLNAME[1] = "そるね";
    PLSNAME[1] = "ｿﾙﾈ ﾃﾞｽ";
    YOURINFO[1] = " 作者 = 私 ";
    WAVFINFO[1] = "音は①～⑳";
    for (std::int16_t k = 1; k < PMKEYMAX; ++k) PLMES[1][k] = "台詞" + std::to_string(k) + "表示";
    WAVFNAME[1] = {"", "C:\\表\\TADA.WAV", "DING.WAV", "CHORD.WAV", ""};

    return fuzz::Seeds{
        {"saved.chd", chd_file_bytes(1).value_or("")},
        {"lf.chd", cp932("NAME=ゆりえ\nPMSUP=加速します\nWAVFHELLO=a.wav\n")},
        {"cr.chd", cp932("SNAME=b\rYOURINFO=c\r\r\nWAVFINFO=d")},
        {"loose.chd", cp932("REM コメント\r\nREMARK=x\r\n  PMSKEEP = ｷｰﾌﾟ \r\nNAME =no\r\n"
                            "PMTOK=a=b=\r\n=x\r\n =y\r\nPMTNG=\r\nPMTNG=last\r\nVER=DOS/1\r\n")},
        {"bad_bytes.chd", std::string("NAME=A\x80"
                                      "B\r\nSNAME=X\x95\r\nPMHELLO=\x95=\xFF\r\n")},
        // Codes the page decodes alike (NEC row 13, NEC-selected IBM and IBM extensions), bytes
        // it does not map and a lead byte cut off at the end of a value.
        {"duplicates.chd", std::string("\x87\x90\xED\x40\xFA\x4A\xEE\xF9\xFA\x54\x81\xCA\r\n"
                                       "\x80\xA0\xFD\xFE\xFF\r\n\xF0\x40\x92\x6C\x81\r\n\x9F")},
    };
}

}  // namespace

int main(int argc, char** argv) {
    return fuzz::write_seeds(argc, argv, chd_seeds);
}
