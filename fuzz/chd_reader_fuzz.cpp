// SPDX-License-Identifier: MIT
// Fuzzes the character data reader. Any bytes must read without a crash or undefined
// behaviour; whatever was read must save (every text read is CP932, bad bytes became the geta
// mark) as 28 lines, read back into another seat unchanged, save again to the same bytes, and
// never reach the unnamed message entry. The same bytes cut at their line ends into the values
// of a file laid out as a save lays it out must load and save, with no edit, to that file byte
// for byte. The decoding by tables must give what the converter gives.

#include "chardata/chardata.h"
#include "platform/cp932.h"
#include "state/game_state.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace zorven;

const std::string untouched = "untouched";

void reset(std::int16_t p) {
    PLNAME[p] = PLSNAME[p] = YOURINFO[p] = WAVFINFO[p] = "";
    for (auto& line : PLMES[p]) line = "";
    for (auto& wave : WAVFNAME[p]) wave = "";
    PLMES[p][PMKEYMAX] = untouched;
    chd_bytes[p] = {};
}

bool same_character(std::int16_t a, std::int16_t b) {
    return PLNAME[a] == PLNAME[b] && PLSNAME[a] == PLSNAME[b] && YOURINFO[a] == YOURINFO[b] &&
           WAVFINFO[a] == WAVFINFO[b] && PLMES[a] == PLMES[b] && WAVFNAME[a] == WAVFNAME[b];
}

std::size_t count_line_ends(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == '\r' && s[i + 1] == '\n') ++n;
    }
    return n;
}

// The bytes cut at every CR and LF into as many values as a file holds (the rest empty, any
// more dropped), laid out as SAVECHD lays out a file.
std::string as_saved_file(std::string_view bytes) {
    static const std::string header =
        platform::utf8_to_cp932("REM 「ZORVEN for WINDOWS」ﾃﾞｰﾀﾌｧｲﾙ" + VERSTR).value_or("");
    std::vector<std::string> keys = {"NAME", "SNAME", "YOURINFO", "WAVFINFO"};
    for (std::int16_t k = 1; k < PMKEYMAX; ++k) keys.push_back(PMKEY[k]);
    for (std::int16_t w = 1; w <= WAVFKEYMAX; ++w) keys.push_back(WAVFKEY[w]);
    std::string file = header + "\r\nVER=" + VERSTR + "\r\n";
    for (const std::string& key : keys) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n"), bytes.size());
        file += key + "=" + std::string(bytes.substr(0, end)) + "\r\n";
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool tables = [] {
        PMKEYINIT();
        WAVFKEYINIT();
        return true;
    }();
    (void)tables;
    reset(1);
    reset(2);
    reset(3);

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (platform::cp932_to_utf8(bytes) != platform::cp932_to_utf8_by_converter(bytes)) {
        std::abort();
    }
    read_chd_bytes(1, bytes);
    if (PLMES[1][PMKEYMAX] != untouched) std::abort();

    const auto file = chd_file_bytes(1);
    if (!file || count_line_ends(*file) != 28) std::abort();
    read_chd_bytes(2, *file);
    if (!same_character(1, 2) || chd_file_bytes(2) != file) std::abort();

    const std::string saved = as_saved_file(bytes);
    read_chd_bytes(3, saved);
    if (chd_file_bytes(3) != saved) std::abort();
    return 0;
}
