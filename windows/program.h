// SPDX-License-Identifier: MIT
#pragma once

namespace zorven {

// What can run while the application object connects to the display: the reading of the font
// configuration. Called once, before that object is made.
void prepare_program();

// The program's start, once the application object exists: the file size signal ignored (a
// write past the limit fails instead), the real services behind the seams (message box, program
// end, sound player) and the title window as the first and only window. The title's load
// prepares the game; from there the windows lead on by themselves.
void start_program();

}  // namespace zorven
