// SPDX-License-Identifier: MIT
#pragma once
// Start-up of the toolkit side: prepare_services once before creating the QApplication,
// install_services once right after.

class QWidget;

namespace zorven::qt {

// The platform the toolkit is to start on when the caller names none (QT_QPA_PLATFORM empty):
// "xcb" (X through XWayland) on a GNOME or KDE session that offers an X server (DISPLAY set),
// where the windows then stand at their places and the frames are the desktop's; nullptr (Qt's
// own pick, Wayland where its plugin is installed) elsewhere. Arguments are the environment's
// values, nullptr where unset.
const char* default_platform(const char* qpa, const char* wayland_display, const char* display,
                             const char* current_desktop);

// Names the platform of default_platform in the environment, then starts what can run while the
// QApplication connects to the display: the reading of the font configuration
// (start_reading_font_config in fonts.h).
void prepare_services();

// Sets the application name "ZORVEN" (the default title of a message box; the display name is
// left alone, or the toolkit would append it to every caption), the windows' style, palette and
// font, keeps the toolkit from quitting when its last window closes (the program's own rule
// ends it), and installs the real message box and program end behind the seams of
// platform/services.h.
void install_services();

// The confirmed box of a chain of message boxes (platform::MessageBoxChain) stays up until the
// next box of the chain is up, or until the chain ends: whether it will then give this window
// the keyboard, and the box closed at once (another window is to have the keyboard).
bool keyboard_held_for(const QWidget* window);
void close_lingering_box();

}  // namespace zorven::qt
