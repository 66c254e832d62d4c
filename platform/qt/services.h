#pragma once
// Start-up of the toolkit side: call once, right after creating the QApplication.

namespace zorven::qt {

// Sets the application name "ZORVEN" (the default title of a message box; the display name is
// left alone, or the toolkit would append it to every caption), the windows' style, palette and
// font, keeps the toolkit from quitting when its last window closes (the program's own rule
// ends it), and installs the real message box and program end behind the seams of
// platform/services.h.
void install_services();

}  // namespace zorven::qt
