// SPDX-License-Identifier: MIT
#pragma once
// The window conventions. A window exists or not: open_form creates it when it does not exist
// (its load handler runs before it is first shown), then shows it non-modally and brings it to
// the front; opening a window that exists only brings it to the front. close_form destroys it
// with its controls and does nothing when it does not exist; the next opening creates it afresh.
// Closing a window with its frame destroys it the same way, and the program ends when no window
// is left. Windows open and close each other only through these functions, by name.

#include <functional>
#include <memory>

namespace zorven {

namespace ui {
class Form;
}  // namespace ui

enum FormId : int {
    frmTITLE,
    frmCSSETUP,
    frmMESSETUP,
    frmGETFILENAME,
    frmGAMEMAIN,
    frmgraph,
    frmDISPSC,
    frmHELP,
    frmSTOPGAME,
    frmREPLAY,
};
inline constexpr int form_count = 10;

void open_form(FormId id);
void close_form(FormId id);
bool form_exists(FormId id);

// The live window's form, or nullptr.
ui::Form* form_of(FormId id);
// The window's name as written above ("frmGAMEMAIN").
const char* form_name(FormId id);

// Called when open_form has created a window, before its load handler runs. Nothing in the
// program sets it; tests watch the conventions with it. An empty function removes it.
void set_created_observer(std::function<void(FormId, ui::Form&)> observer);

// Where a window unit keeps its live window (a struct whose first member is its ui::Form form):
// set by open_form, reset by close_form, read by the unit's accessor.
template <typename W>
inline std::unique_ptr<W> live_window;

}  // namespace zorven
