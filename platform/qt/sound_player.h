#pragma once
// Real wave playback behind the wave-playback seam of platform/. The player itself is the sound
// module, a shared module beside the program (<exe dir>/../lib/zorven) that links the audio
// libraries; it is loaded when the first sound plays, so that start-up does not load them.

#include <string>

namespace zorven::qt {

// Makes the sound module the real wave-playback backend. Call once the QApplication exists;
// sounds started after the application is gone play nothing. Without a loadable module every
// sound plays nothing and the game goes on.
void install_sound();

// Where the sound module is looked for: <exe dir>/../lib/zorven/<module file>; empty if the
// running executable cannot be located.
std::string sound_module_path();

}  // namespace zorven::qt
