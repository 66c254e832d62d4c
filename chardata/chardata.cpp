#include "chardata/chardata.h"

#include "chardata/path_routines.h"
#include "engine/game_state.h"

namespace zorven {

void PMKEYINIT() {
    PMKEY = {"",          "PMSUP",     "PMSKEEP",   "PMSDOWN",   "PMBOMBA", "PMBOMBH", "PMBOMBD",
             "PMSELFH",   "PMLASERS",  "PMLASERSH", "PMLASERUH", "PMLASERSM", "PMLASERUM",
             "PMKRTOP",   "PMKRMID",   "PMKRLAST",  "PMHELLO",   "PMTOK",   "PMTNG",   ""};
}

void WAVFKEYINIT() { WAVFKEY = {"", "WAVFSUP", "WAVFSKEEP", "WAVFSDOWN", "WAVFHELLO"}; }

std::int16_t PMKEYNO(const std::string& key) {
    const std::string t = TRIMS(key);
    for (std::int16_t i = 1; i <= PMKEYMAX; ++i) {
        if (PMKEY[i] == t) return i;
    }
    return 0;
}

std::int16_t WAVFKEYNO(const std::string& key) {
    const std::string t = TRIMS(key);
    for (std::int16_t i = 1; i <= WAVFKEYMAX; ++i) {
        if (WAVFKEY[i] == t) return i;
    }
    return 0;
}

}  // namespace zorven
