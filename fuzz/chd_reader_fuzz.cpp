// Fuzzes the character data reader. Any bytes must read without a crash or undefined
// behaviour; whatever was read must save (every text read is CP932, bad bytes became the geta
// mark) as 28 lines, read back into another seat unchanged, save again to the same bytes, and
// never reach the unnamed message entry. The decoding by tables must give what the converter
// gives.

#include "chardata/chardata.h"
#include "platform/cp932.h"
#include "state/game_state.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace zorven;

const std::string untouched = "untouched";

void reset(std::int16_t p) {
    PLNAME[p] = PLSNAME[p] = YOURINFO[p] = WAVFINFO[p] = "";
    for (auto& line : PLMES[p]) line = "";
    for (auto& wave : WAVFNAME[p]) wave = "";
    PLMES[p][PMKEYMAX] = untouched;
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
    return 0;
}
