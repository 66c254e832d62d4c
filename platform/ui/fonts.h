// SPDX-License-Identifier: MIT
#pragma once
// The fonts of the windows, and a check that they really draw a text.

#include <string>

class QFont;

namespace zorven::qt {

// The windows' font: the proportional IPAPGothic at 12 pixels, which fits the 17-pixel labels;
// with fixed_pitch the fixed-pitch IPAGothic, in which a full-width character is exactly two
// half-widths wide.
QFont ui_font(bool fixed_pitch = false);

// Starts reading the system's font configuration (fontconfig's files and caches, about two
// thirds of what loading the fonts costs) on a thread of its own, so that it is read while the
// toolkit connects to the X server. Called once, before the application object is made;
// load_fonts() waits for it. Elsewhere than on X it does nothing.
void start_reading_font_config();

// Loads the windows' font now, before any window is shown. Qt loads fonts when a text is first
// laid out, which is otherwise in the first window's first paint, after it has been mapped: the
// window would show empty until the fonts are in.
void load_fonts();

// How many characters of a text a font draws as the empty box of a missing glyph: glyph index 0
// after font fallback, or no real font at all. Blanks and control characters are not counted.
int missing_glyphs(const std::string& utf8, const QFont& font);

}  // namespace zorven::qt
