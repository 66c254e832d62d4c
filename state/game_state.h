// SPDX-License-Identifier: MIT
#pragma once
// The program-wide game state: every variable and table that the windows and routines share.
// Tables are indexed with the game's own numbers (player 1..3, turn 0..50, card 1..8); element 0
// of a 1-based table is unused. Nothing here has an owner: every routine reads and writes it
// directly, and NEWGAME and DEFPLAYERS are the only places that give it starting values.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorven {

// ---- Fixed limits -------------------------------------------------------------------------
inline constexpr std::int16_t CARDMAX = 8;
inline constexpr std::int16_t PLMAX = 3;
inline constexpr std::int16_t TURNMAX = 50;
inline constexpr std::int16_t CARDVMAX = 20;
inline constexpr std::int16_t COLV = 255;

// A 32-bit colour 0x00RRGGBB, each component 0..255.
using Colour = std::uint32_t;
constexpr Colour rgb(unsigned r, unsigned g, unsigned b) {
    return (r << 16) | (g << 8) | b;
}

template <typename T, std::size_t N>
using Table = std::array<T, N>;
// Per player (1..3) and turn (0..50).
template <typename T>
using PerTurn = Table<Table<T, TURNMAX + 1>, PLMAX + 1>;

// ---- Courses --------------------------------------------------------------------------------
inline Table<std::int16_t, 10> CSMAXTURN{};
inline Table<std::int16_t, 10> CSGOALP{};
inline Table<std::string, 3> CSNAME;  // filled by the settings window

// ---- Game set-up ----------------------------------------------------------------------------
inline std::int16_t MAXMEM = 0;
inline std::int16_t CSNO = 0;
inline std::int16_t MAXTURN = 0;
inline std::int16_t GOALP = 0;
inline Table<std::string, PLMAX + 1> PLNAME;
inline Table<std::string, PLMAX + 1> PLSNAME;
inline Table<std::string, PLMAX + 1> PLCOM;
inline Table<Colour, PLMAX + 1> PLCOLOR{};
inline Table<Table<std::string, 2>, PLMAX + 1> PLCOMLIST;  // kind lists of the settings window

// ---- Hands ----------------------------------------------------------------------------------
// A card's kind: a text like any other, read as a std::string, that also keeps its one letter
// beside it (none when the text is not one letter long). Every write is an assignment of the
// whole text, which sets both, so that a routine asking whether a card is exactly "S" compares
// one number.
class CardKind {
public:
    CardKind() = default;
    explicit CardKind(std::string_view text) : text_(text), letter_(letter_of(text_)) {}
    // Copies only: a moved-from text would be left apart from its letter.
    CardKind(const CardKind&) = default;
    CardKind& operator=(const CardKind&) = default;
    CardKind& operator=(std::string_view text) {
        text_.assign(text);
        letter_ = letter_of(text_);
        return *this;
    }

    operator const std::string&() const noexcept { return text_; }
    const std::string& text() const noexcept { return text_; }
    // Whether the text is exactly this one letter.
    bool is(char letter) const noexcept { return letter_ == static_cast<unsigned char>(letter); }

    friend bool operator==(const CardKind& a, const CardKind& b) { return a.text_ == b.text_; }
    friend bool operator==(const CardKind& a, std::string_view b) { return a.text_ == b; }
    template <typename Stream>
    friend Stream& operator<<(Stream& out, const CardKind& kind) {
        out << kind.text_;
        return out;
    }

private:
    static constexpr int no_letter = -1;
    static int letter_of(std::string_view text) {
        return text.size() == 1 ? static_cast<unsigned char>(text[0]) : no_letter;
    }

    std::string text_;
    int letter_ = no_letter;
};

inline Table<Table<CardKind, CARDMAX + 1>, PLMAX + 1> CARDKIND;
inline Table<Table<std::int16_t, CARDMAX + 1>, PLMAX + 1> CARDV{};

// ---- Turn cursor ----------------------------------------------------------------------------
inline std::int16_t NOWTURN = 0;
inline std::int16_t NOWPL = 0;
inline std::int16_t SELCARD = 0;
inline std::int16_t GAMEEND = 0;
// Whether the player is between games: from the title's load (program start, "しちゃう") until
// the settings window starts the next game. The finished game's result and stop dialog may
// still be on the screen then, whatever other windows are open; nothing on them leads into a
// game.
inline bool between_games = false;

// ---- Per-turn tables ------------------------------------------------------------------------
inline PerTurn<std::int16_t> TURNCARD{};
inline PerTurn<float> PLSPEED{};
inline PerTurn<float> PLPOS{};
inline PerTurn<std::int16_t> PLSCORE{};

// ---- Ranking and the sort work area ---------------------------------------------------------
inline Table<std::int16_t, PLMAX + 1> RANKPL{};
inline Table<std::int16_t, 11> SORTV{};
inline Table<std::int16_t, 11> SORTK{};

// ---- Card drawing ---------------------------------------------------------------------------
inline std::int16_t CARDLV = 0;
inline std::int16_t CARDRANGE = 0;
inline Table<std::int16_t, 6> DRAWP{};

// ---- Scoring --------------------------------------------------------------------------------
inline std::int16_t MAXSCORE = 0;

// ---- Colours (set by NEWGAME) ---------------------------------------------------------------
inline Colour COLBLUE = 0;
inline Colour COLGREEN = 0;
inline Colour COLCYAN = 0;
inline Colour COLRED = 0;
inline Colour COLWHITE = 0;
inline Colour COLBLACK = 0;
inline Colour COLCARDUP = 0;
inline Colour COLCARDKEEP = 0;
inline Colour COLCARDDOWN = 0;

// The line break of every multi-line message: one line feed.
inline std::string NL;

// ---- Progress graph geometry (client pixels) ------------------------------------------------
inline std::int16_t GRX0 = 0;
inline std::int16_t GRX100 = 0;
inline std::int16_t GRY0 = 0;
inline std::int16_t GRY100 = 0;
inline std::int16_t GRVMIN = 0;
inline std::int16_t GRVMAX = 0;
// Outer size of the graph window in pixels; the window applies it when it is created.
inline std::int16_t graph_outer_width = 0;
inline std::int16_t graph_outer_height = 0;

// ---- Character data -------------------------------------------------------------------------
inline constexpr std::int16_t PMKEYMAX = 19;
inline constexpr std::int16_t WAVFKEYMAX = 4;
inline const std::string VERSTR = "WIN/0.59P";

// Fixed indexes of the message and wave keys that the game selects.
inline constexpr std::int16_t PMSUP = 1;
inline constexpr std::int16_t PMSKEEP = 2;
inline constexpr std::int16_t PMSDOWN = 3;
inline constexpr std::int16_t PMHELLO = 16;
inline constexpr std::int16_t WAVFSUP = 1;
inline constexpr std::int16_t WAVFSKEEP = 2;
inline constexpr std::int16_t WAVFSDOWN = 3;
inline constexpr std::int16_t WAVFHELLO = 4;

inline Table<std::string, PMKEYMAX + 1> PMKEY;
inline Table<std::string, WAVFKEYMAX + 1> WAVFKEY;

inline Table<std::string, PLMAX + 1> YOURINFO;
inline Table<std::string, PLMAX + 1> WAVFINFO;
inline Table<Table<std::string, PMKEYMAX + 1>, PLMAX + 1> PLMES;
inline Table<Table<std::string, WAVFKEYMAX + 1>, PLMAX + 1> WAVFNAME;
inline Table<std::string, PLMAX + 1> WAVFDIR;
inline Table<std::string, PLMAX + 1> CHDFNAME;

// The bytes each stored field of a seat was last read from, as its character data file held
// them; empty when the field was not read from a file. A save writes a field whose text is still
// what these bytes decode to as these bytes, so that the codes the page decodes alike (the NEC
// and IBM duplicates), bytes it does not map and a lead byte cut off come back as they were.
struct ChdBytes {
    std::string name;                         // PLNAME
    std::string sname;                        // PLSNAME
    std::string yourinfo;                     // YOURINFO
    std::string wavfinfo;                     // WAVFINFO
    Table<std::string, PMKEYMAX + 1> mes;     // PLMES
    Table<std::string, WAVFKEYMAX + 1> wave;  // WAVFNAME
};
inline Table<ChdBytes, PLMAX + 1> chd_bytes;

// ---- Sound ----------------------------------------------------------------------------------
inline std::string CHIMEWAVF;
inline std::int16_t WAVFWARN = 0;

// ---- File picker exchange -------------------------------------------------------------------
inline std::string GFKIND;
inline std::string GFPATTERN;
inline std::string GFMODE;
inline std::int16_t GFOK = 0;
inline std::string GFFNAME;
inline std::int16_t WAVFKIDX = 0;

// ---- Title window ---------------------------------------------------------------------------
inline std::int16_t TITLEMODE = 0;

}  // namespace zorven
