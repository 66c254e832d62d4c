// SPDX-License-Identifier: MIT
#pragma once
// Real wave playback behind the wave-playback seam of platform/. The player itself is the sound
// module, a shared module beside the program (<exe dir>/../lib/zorven) that links the audio
// libraries. It is loaded in a thread of its own a moment after the first window is painted (or
// by the first sound, if that comes sooner), so that start-up does not load it and the GUI thread
// never waits for it; a sound asked for meanwhile starts once the module is there.

#include <string>

namespace zorven::qt {

// Makes the sound module the real wave-playback backend. Call once the QApplication exists,
// before the first window is shown; when the application goes, the module's audio thread is
// ended first. Without a loadable module or an audio device every sound plays nothing and the
// game goes on.
void install_sound();

// Where the sound module is looked for: <exe dir>/../lib/zorven/<module file>; empty if the
// running executable cannot be located.
std::string sound_module_path();

}  // namespace zorven::qt
