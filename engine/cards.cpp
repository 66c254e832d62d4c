// SPDX-License-Identifier: MIT
#include "engine/cards.h"

#include "platform/numtext.h"
#include "platform/random.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorven {

namespace {
// floor(v) as a 16-bit integer. The draws give values from 0 up, where truncation is the floor,
// so they need no call into the maths library.
std::int16_t int_of(double v) {
    if (v >= 0 && v < 32768) return static_cast<std::int16_t>(static_cast<int>(v));
    return static_cast<std::int16_t>(std::floor(v));
}

// Int(Rnd x n) for a whole n from 0 to 32767: a fraction below 1 times n rounds to a product
// below n and at least 0, where truncation is the floor.
std::int16_t draw_below(int n) {
    return static_cast<std::int16_t>(static_cast<int>(platform::rnd_times(n)));
}

// Int(Rnd x CARDRANGE): from 0 up the truncation, as in draw_below, below 0 the floor of the
// product. The range is read after the draw, so that nothing is kept across a refill.
std::int16_t draw_in_range() {
    const double r = platform::rnd();
    const std::int16_t n = CARDRANGE;
    if (n >= 0) return static_cast<std::int16_t>(static_cast<int>(r * n));
    return int_of(r * n);
}

// A kind is a one-letter text; it is rewritten only when it changes, so that a move builds no
// new strings. The rewrite is out of line: the routines that check for it keep their fast path
// free of the call.
[[gnu::noinline, gnu::cold]] void assign_kind(CardKind& kind, char letter) {
    kind = std::string_view(&letter, 1);
}
inline void set_kind(CardKind& kind, char letter) {
    if (!kind.is(letter)) assign_kind(kind, letter);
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

namespace {
// DRAWCARD's steps, the cursor and card inside the tables. They are read again after the draws
// (nothing writes them meanwhile), so that nothing is kept across a refill.
[[gnu::always_inline]] inline void draw_card() {
    const std::int16_t r = draw_below(100);
    if (CARDLV == 1 || CARDLV == 2) {
        DRAWP = {0, 50, 100, 100, 100, 100};
    } else if (CARDLV == 3) {
        DRAWP = {0, 30, 60, 100, 100, 100};
    }
    char kind = 'R';
    std::int16_t value = 0;
    if (r < DRAWP[1]) {
        kind = 'S';
        value = draw_in_range();
    } else if (r < DRAWP[2]) {
        kind = 'S';
        value = static_cast<std::int16_t>(-draw_in_range());
    } else if (r < DRAWP[3]) {
        kind = 'L';
    } else if (r < DRAWP[4]) {
        kind = 'B';
    }
    CARDV[NOWPL][SELCARD] = value;
    set_kind(CARDKIND[NOWPL][SELCARD], kind);
}
}  // namespace

void DRAWCARD() {
    if (!is_seat(NOWPL) || !is_card(SELCARD)) return;
    draw_card();
}

namespace {

// SORTHAND's companion of a card: the kind letter's code * 100 + 50 + the value, in 16 bits.
std::int16_t packed(unsigned char code, std::int16_t value) {
    return static_cast<std::int16_t>(code * 100 + 50 + value);
}

// SORTHAND's steps through the one exchange sort.
[[gnu::noinline]] void exchange_sort_hand(Table<std::int16_t, CARDMAX + 1>& values,
                                          Table<CardKind, CARDMAX + 1>& kinds) {
    // The kind letter travels with its value as one key.
    for (int i = 1; i <= CARDMAX; ++i) {
        SORTV[i] = values[i];
        SORTK[i] = packed(static_cast<unsigned char>(kinds[i].text()[0]), values[i]);
    }
    // The one exchange sort.
    SORT(CARDMAX, 2);
    // The values in their new order, the kinds taken back out of the companions (rewritten
    // only where they change).
    for (int i = 1; i <= CARDMAX; ++i) {
        values[i] = SORTV[i];
        set_kind(kinds[i], static_cast<char>(SORTK[i] / 100));
    }
}

// The kinds SORTHAND's steps take out of the companions of a hand of speed cards alone, in
// ascending order.
[[gnu::noinline, gnu::cold]] void kinds_out_of_companions(
    const Table<std::int16_t, CARDMAX + 1>& values, Table<CardKind, CARDMAX + 1>& kinds) {
    for (int i = 1; i <= CARDMAX; ++i) {
        set_kind(kinds[i], static_cast<char>(packed('S', values[i]) / 100));
    }
}

// Where a hand's values descend: bits 2i - 2 and 2i - 1 are set where v[i] > v[i + 1], for i
// from 1 to 7.
struct Descents {
    unsigned mask;

    bool none() const { return mask == 0; }
    // The index d of the card after the first descent (v[d - 1] > v[d]); some descent there is.
    int first() const { return 2 + std::countr_zero(mask) / 2; }
    // Whether that descent is the only one.
    bool single() const { return mask == 3u << std::countr_zero(mask); }
};

// The eight values are compared with their neighbours side by side, in one step (the vector
// extensions of GCC and Clang: SIMD where the machine has it).
Descents descents(const Table<std::int16_t, CARDMAX + 1>& values) {
    using Lanes = std::int16_t __attribute__((vector_size(16)));
    static_assert(sizeof(Lanes) == CARDMAX * sizeof(std::int16_t));
    Lanes here;
    std::memcpy(&here, &values[1], sizeof here);
    // Lane i of next holds v[i + 2], the neighbour of lane i; lane 7 a 0.
#if defined(__clang__)
    const Lanes next = __builtin_shufflevector(here, Lanes{}, 1, 2, 3, 4, 5, 6, 7, 8);
#else
    const Lanes next = __builtin_shuffle(here, Lanes{}, Lanes{1, 2, 3, 4, 5, 6, 7, 8});
#endif
    const Lanes down = here > next;  // lanes all ones where descending
#if defined(__SSE2__)
    // One bit a byte, two a lane; lane 7 compared v[8] with nothing.
    return {static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(down))) & 0x3FFFu};
#else
    unsigned mask = 0;
    for (int i = 0; i < CARDMAX - 1; ++i) {
        if (down[i] != 0) mask |= 3u << (2 * i);
    }
    return {mask};
#endif
}

// Beyond the -50..49 that the packing keeps apart from the letter, SORTHAND's steps take another
// letter out of a companion; the kinds of a hand of speed cards in order follow them there too.
void kinds_beyond_the_packing(const Table<std::int16_t, CARDMAX + 1>& values,
                              Table<CardKind, CARDMAX + 1>& kinds) {
    if (values[1] < -50 || values[CARDMAX] > 49) kinds_out_of_companions(values, kinds);
}

// A hand of speed cards with values v[1..d-1] in ascending order sorted by insertion, and its
// kinds as SORTHAND's steps leave them. Out of line: a move leaves one card out of place, which
// sort_hand_from puts in its place itself.
[[gnu::noinline, gnu::cold]] void insertion_sort_from(int d,
                                                      Table<std::int16_t, CARDMAX + 1>& values,
                                                      Table<CardKind, CARDMAX + 1>& kinds) {
    std::int16_t* const v = values.data();
    for (int i = d; i <= CARDMAX; ++i) {
        const std::int16_t key = v[i];
        int j = i;
        for (; j > 1 && v[j - 1] > key; --j) v[j] = v[j - 1];
        v[j] = key;
    }
    kinds_beyond_the_packing(values, kinds);
}

// SORTHAND of a hand that is in ascending order up to its first descent. With speed cards
// alone, every companion the steps pack is a function of its key, so equal keys carry equal
// companions and every ascending order is the one the exchange sort leaves: the steps come down
// to sorting the values, and the one card a move replaced is put in its place in a few steps.
[[gnu::noinline]] void sort_hand_from(Descents found, Table<std::int16_t, CARDMAX + 1>& values,
                                      Table<CardKind, CARDMAX + 1>& kinds) {
    for (int i = 1; i <= CARDMAX; ++i) {
        if (!kinds[i].is('S')) {
            exchange_sort_hand(values, kinds);
            return;
        }
    }
    // A move replaced one card: the hand is two ascending runs, v[1..d-1] and v[d..8], and
    // either the card before the descent is too high (the drawn card, higher than its place) and
    // moves up past every lower card after it, or the card at the descent is too low and moves
    // down past every higher card before it. Any other hand is sorted by insertion.
    std::int16_t* const v = values.data();
    const int d = found.first();  // v[1..d-1] ascending, v[d-1] > v[d]
    const bool two_runs = found.single();
    std::int16_t* const first = &v[1];
    std::int16_t* const last = &v[CARDMAX];
    if (two_runs && (d == 2 || v[d - 2] <= v[d])) {
        std::int16_t* at = &v[d - 1];
        const std::int16_t high = *at;
        for (; at < last && at[1] < high; ++at) at[0] = at[1];
        *at = high;
    } else if (two_runs && (d == CARDMAX || v[d - 1] <= v[d + 1])) {
        std::int16_t* at = &v[d];
        const std::int16_t low = *at;
        for (; at > first && at[-1] > low; --at) at[0] = at[-1];
        *at = low;
    } else {
        insertion_sort_from(d, values, kinds);
        return;
    }
    kinds_beyond_the_packing(values, kinds);
}

// SORTHAND's steps for seat p, inside the tables. The companions and keys pass through the work
// area SORTV/SORTK only where the exchange sort itself runs (a hand holding other kinds than
// "S").
[[gnu::always_inline]] inline void sort_hand(std::int16_t p) {
    auto& values = CARDV[p];
    // On a hand in ascending order the exchange sort exchanges nothing, so there is nothing to
    // do: every hand but the mover's is in order when it is sorted again.
    const Descents found = descents(values);
    if (found.none()) return;
    sort_hand_from(found, values, CARDKIND[p]);
}

}  // namespace

void SORTHAND() {
    const std::int16_t p = NOWPL;
    if (!is_seat(p)) return;
    sort_hand(p);
}

void replace_played_card() {
    draw_card();
    sort_hand(NOWPL);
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
    const CardKind& k = CARDKIND[player][card];
    const std::int16_t v = CARDV[player][card];
    if (k.is('L')) return "レーザー";
    if (!k.is('S')) return "";
    if (v > 0) return "加速" + num_text(v);
    if (v == 0) return "加減速0";
    return "減速" + num_text(v);
}

Colour CARDCOLOR(std::int16_t player, std::int16_t card) {
    if (!is_seat(player) || !is_card(card)) return 0;
    if (!CARDKIND[player][card].is('S')) return 0;
    const std::int16_t v = CARDV[player][card];
    if (v > 0) return COLCARDUP;
    if (v == 0) return COLCARDKEEP;
    return COLCARDDOWN;
}

}  // namespace zorven
