#pragma once
// Real wave playback through Qt Multimedia, behind the wave-playback seam of platform/.

namespace zorven::qt {

// Makes the Qt player the real wave-playback backend. Call once the QApplication exists; sounds
// started after the application is gone play nothing.
void install_sound();

}  // namespace zorven::qt
