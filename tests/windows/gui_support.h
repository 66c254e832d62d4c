// SPDX-License-Identifier: MIT
#pragma once
// Driving the real windows in GUI tests: the test program's main creates the application on the
// offscreen platform, installs the real services, and records message boxes and program ends
// through the seams. These helpers send real input events through the windows.

#include "platform/ui/ui.h"

#include <string>
#include <vector>

class QWidget;

namespace zorven::testing {

// Texts of the message boxes shown since the last clear (the seam returns at once).
std::vector<std::string>& message_boxes();
// How many times the program was asked to end.
int& end_requests();

// Handles every pending event, deferred deletions included.
void settle();
// Waits until the form is the active window; false if it never becomes one.
bool wait_active(const ui::Form& form);
// Closes every window of the program and settles; no game is being set up any more, as before
// the program's first title (so a test that opens the game window itself finds a game to show).
void close_all_forms();
// The title opened and its "ゲームへ" clicked, as a fresh run comes to the settings; fails the
// test (fatally) when either window is not there.
void open_settings_from_title();

// A left click through the window at a client position in pixels, delivered to whatever control
// lies there, as a real click is.
void click_at(const ui::Form& form, int x, int y);
// A left click at the middle of a control, through its window.
void click(const ui::Control& control);
// A key press and release sent to the form's focused control through the window.
void press_key(const ui::Form& form, int qt_key);
// Types a text into a text box or a combo box's edit field as an input method commits it.
void type(const ui::Control& box, const std::string& utf8);
// Selects all that a text box or a combo box's edit field holds and types the text over it, as
// type does; an empty text deletes it with the Delete key.
void retype(const ui::Control& box, const std::string& utf8);
// Opens a combo box's list and moves to the entry with the arrow keys, Return choosing it, as a
// user does; then settles.
void choose(ui::ComboBox& box, int index);

// The main of the GUI test programs: the application on the offscreen platform, the real services
// installed, message boxes and program ends recorded, every test run. With own_runtime_dir a
// runtime directory of the run's own is made and removed; without, the one given is kept (the
// sound tests find the test run's PulseAudio server there).
int run_gui_tests(int& argc, char** argv, bool own_runtime_dir);

}  // namespace zorven::testing
