// SPDX-License-Identifier: MIT
#include "engine/new_game.h"

#include "chardata/chardata.h"
#include "chardata/sound.h"
#include "engine/cards.h"
#include "engine/char_lines.h"
#include "engine/graph_setup.h"
#include "platform/random.h"
#include "state/game_state.h"

namespace zorven {

void NEWGAME() {
    // Random seed.
    platform::seed_random_from_clock();

    // Base colours, each component 0 or COLV, and the three card colours.
    COLBLUE = rgb(0, 0, COLV);
    COLGREEN = rgb(0, COLV, 0);
    COLCYAN = rgb(0, COLV, COLV);
    COLRED = rgb(COLV, 0, 0);
    COLWHITE = rgb(COLV, COLV, COLV);
    COLBLACK = rgb(0, 0, 0);
    COLCARDUP = COLBLUE;
    COLCARDKEEP = COLCYAN;
    COLCARDDOWN = COLRED;

    // The line break.
    NL = "\n";

    // Graph geometry.
    GRAPHSETUP();

    // Player colours.
    PLCOLOR[1] = 0;
    PLCOLOR[2] = COLRED;
    PLCOLOR[3] = COLGREEN;

    // Default lines, key tables and sounds.
    DEFMES();
    PMKEYINIT();
    WAVFINIT();
    WAVFKEYINIT();

    // Cursor and constants of play.
    GAMEEND = 0;
    CARDLV = 1;
    NOWTURN = 1;
    NOWPL = 1;
    MAXSCORE = 500;
    CARDRANGE = 20;

    // Deal every seat, then sort player 1's hand.
    DEALALL();
    SORTHAND();

    // The two fixed courses.
    CSGOALP[0] = 100;
    CSMAXTURN[0] = 10;
    CSGOALP[1] = 10;
    CSMAXTURN[1] = 2;
}

void DEFPLAYERS() {
    PLNAME[1] = "あなた";
    PLNAME[2] = "そるね";
    PLNAME[3] = "ゆりえ";
    CSNO = 0;
    GOALP = CSGOALP[0];
    MAXTURN = CSMAXTURN[0];
    MAXMEM = PLMAX;
    PLCOM[1] = "MAN";
    PLCOM[2] = "COM";
    PLCOM[3] = "COM";
}

}  // namespace zorven
