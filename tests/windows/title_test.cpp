// SPDX-License-Identifier: MIT
// The title window: its load starts a fresh game and closes the windows left over, it shows
// the version and credit lines, and its note button toggles the first line with a mode that
// outlives the window.

#include "windows/title.h"

#include "state/game_state.h"
#include "tests/windows/gui_support.h"
#include "windows/forms.h"

#include <gtest/gtest.h>
#include <string>

namespace zorven {
namespace {

const std::string version_line = "ZORVEN FOR WINDOWS Ver.0.59P('96/03/18 AM3)";
const std::string credit_line = "(C) ZORVEN 開発チーム";
const std::string limits_note = "このバージョンでは、加減速カード＋簡易グラフのみです";

class Title : public ::testing::Test {
protected:
    void SetUp() override {
        testing::close_all_forms();
        TITLEMODE = 0;
    }
    void TearDown() override { testing::close_all_forms(); }

    TitleWindow& open_title() {
        open_form(frmTITLE);
        TitleWindow* w = title_window();
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(testing::wait_active(w->form));
        return *w;
    }
};

// Creating the title resets the game of the run before it and closes that game's help window,
// and no other window (the replay dialog closes the rest, the next game window the result and
// the stop dialog); both title lines are in place before the window is seen.
TEST_F(Title, LoadStartsAFreshGame) {
    NOWTURN = 7;
    NOWPL = 3;
    GAMEEND = 1;
    const FormId left_open[] = {frmGAMEMAIN, frmDISPSC, frmSTOPGAME, frmREPLAY, frmgraph};
    for (FormId id : left_open) open_form(id);
    open_form(frmHELP);

    TitleWindow& w = open_title();
    EXPECT_FALSE(form_exists(frmHELP));
    for (FormId id : left_open) EXPECT_TRUE(form_exists(id)) << form_name(id);
    EXPECT_EQ(NOWTURN, 1);
    EXPECT_EQ(NOWPL, 1);
    EXPECT_EQ(GAMEEND, 0);
    EXPECT_EQ(CSMAXTURN[0], 10);
    EXPECT_EQ(w.lblLINE1.caption(), version_line);
    EXPECT_EQ(w.lblLINE2.caption(), credit_line);
    EXPECT_EQ(w.form.caption(), "ZORVEN for WINDOWS");
}

// Each click on the note button flips the first line between the note and the version line;
// the credit line stays.
TEST_F(Title, NoteButtonToggles) {
    TitleWindow& w = open_title();
    struct Step {
        const std::string& line1;
        std::int16_t mode;
    };
    const Step steps[] = {{limits_note, 1}, {version_line, 0}, {limits_note, 1}};
    for (const Step& s : steps) {
        testing::click(w.CALLHELP);
        EXPECT_EQ(w.lblLINE1.caption(), s.line1);
        EXPECT_EQ(w.lblLINE2.caption(), credit_line);
        EXPECT_EQ(TITLEMODE, s.mode);
    }
}

// A title created again while the note mode is on shows both title lines, so its first click
// only writes them again and the second shows the note.
TEST_F(Title, NoteModeSurvivesRecreation) {
    TitleWindow* w = &open_title();
    testing::click(w->CALLHELP);
    ASSERT_EQ(TITLEMODE, 1);
    testing::click(w->cmdCSSETUP);
    testing::settle();
    EXPECT_FALSE(form_exists(frmTITLE));
    ASSERT_TRUE(form_exists(frmCSSETUP));

    w = &open_title();
    EXPECT_EQ(TITLEMODE, 1);
    EXPECT_EQ(w->lblLINE1.caption(), version_line);
    testing::click(w->CALLHELP);
    EXPECT_EQ(w->lblLINE1.caption(), version_line);
    EXPECT_EQ(TITLEMODE, 0);
    testing::click(w->CALLHELP);
    EXPECT_EQ(w->lblLINE1.caption(), limits_note);
}

}  // namespace
}  // namespace zorven
