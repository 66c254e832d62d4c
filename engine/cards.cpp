#include "engine/cards.h"

#include <cmath>

#include "platform/numtext.h"
#include "platform/random.h"

namespace zorven {

namespace {
std::int16_t int_of(double v) { return static_cast<std::int16_t>(std::floor(v)); }

// A kind is a one-letter text; it is rewritten only when it changes, so that a move builds no
// new strings.
inline void set_kind(std::string& kind, char letter) {
    if (kind.size() != 1 || kind[0] != letter) kind.assign(1, letter);
}
}  // namespace

std::int16_t RANDINT(std::int16_t lo, std::int16_t hi) {
    std::int16_t r = static_cast<std::int16_t>(lo + int_of(platform::rnd() * (hi - lo + 1)));
    if (r > hi) r = hi;
    return r;
}

void DEALALL() {
    // The deal truncates: values 0 to 9, each equally likely.
    for (std::int16_t p = 1; p <= PLMAX; ++p) {
        for (std::int16_t i = 1; i <= CARDMAX; ++i) {
            set_kind(CARDKIND[p][i], 'S');
            CARDV[p][i] = int_of(platform::rnd() * CARDVMAX / 2);
        }
    }
}

void DRAWCARD() {
    if (!is_seat(NOWPL) || !is_card(SELCARD)) return;
    const std::int16_t r = int_of(platform::rnd() * 100);
    if (CARDLV == 1 || CARDLV == 2) {
        DRAWP = {0, 50, 100, 100, 100, 100};
    } else if (CARDLV == 3) {
        DRAWP = {0, 30, 60, 100, 100, 100};
    }
    char kind = 'R';
    std::int16_t value = 0;
    if (r < DRAWP[1]) {
        kind = 'S';
        value = int_of(platform::rnd() * CARDRANGE);
    } else if (r < DRAWP[2]) {
        kind = 'S';
        value = static_cast<std::int16_t>(-int_of(platform::rnd() * CARDRANGE));
    } else if (r < DRAWP[3]) {
        kind = 'L';
    } else if (r < DRAWP[4]) {
        kind = 'B';
    }
    set_kind(CARDKIND[NOWPL][SELCARD], kind);
    CARDV[NOWPL][SELCARD] = value;
}

void SORTHAND() {
    const std::int16_t p = NOWPL;
    if (!is_seat(p)) return;
    // The kind letter travels with its value as one key: code * 100 + 50 + value.
    bool ascending = true;
    for (std::int16_t i = 1; i <= CARDMAX; ++i) {
        SORTV[i] = CARDV[p][i];
        const std::string& kind = CARDKIND[p][i];
        const auto code = static_cast<unsigned char>(kind.empty() ? 0 : kind[0]);
        SORTK[i] = static_cast<std::int16_t>(code * 100 + 50 + SORTV[i]);
        if (i > 1 && SORTV[i - 1] > SORTV[i]) ascending = false;
    }
    // On a hand already in ascending order the exchange sort exchanges nothing, so it is
    // skipped: every hand but the mover's is in order when it is sorted again.
    if (ascending) return;
    SORT(CARDMAX, 2);
    for (std::int16_t i = 1; i <= CARDMAX; ++i) {
        CARDV[p][i] = SORTV[i];
        set_kind(CARDKIND[p][i], static_cast<char>(SORTK[i] / 100));
    }
}

void SWAPINT(std::int16_t& a, std::int16_t& b) {
    const std::int16_t t = a;
    a = b;
    b = t;
}

void SORT(std::int16_t n, std::int16_t mode) {
    if (n > 10) n = 10;  // the work area holds indexes 0..10
    if (mode < 0) {
        for (std::int16_t i = 1; i <= n; ++i) SORTV[i] = static_cast<std::int16_t>(-SORTV[i]);
    }
    const bool carry = mode != 1 && mode != -1;
    for (std::int16_t i = 1; i <= n - 1; ++i) {
        for (std::int16_t j = static_cast<std::int16_t>(i + 1); j <= n; ++j) {
            if (SORTV[i] > SORTV[j]) {
                SWAPINT(SORTV[i], SORTV[j]);
                if (carry) SWAPINT(SORTK[i], SORTK[j]);
            }
        }
    }
    if (mode < 0) {
        for (std::int16_t i = 1; i <= n; ++i) SORTV[i] = static_cast<std::int16_t>(-SORTV[i]);
    }
}

std::string CARDNAME(std::int16_t player, std::int16_t card) {
    if (!is_seat(player) || !is_card(card)) return "";
    const std::string& k = CARDKIND[player][card];
    const std::int16_t v = CARDV[player][card];
    if (k == "L") return "レーザー";
    if (k != "S") return "";
    if (v > 0) return "加速" + num_text(v);
    if (v == 0) return "加減速0";
    return "減速" + num_text(v);
}

Colour CARDCOLOR(std::int16_t player, std::int16_t card) {
    if (!is_seat(player) || !is_card(card)) return 0;
    if (CARDKIND[player][card] != "S") return 0;
    const std::int16_t v = CARDV[player][card];
    if (v > 0) return COLCARDUP;
    if (v == 0) return COLCARDKEEP;
    return COLCARDDOWN;
}

std::int16_t PICKCARD(std::int16_t /*mode*/) { return RANDINT(1, CARDMAX); }

}  // namespace zorven
