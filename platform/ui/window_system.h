// SPDX-License-Identifier: MIT
#pragma once
// What the facade and the message box need from the window system beyond showing a window, never
// included outside platform/ui/: bringing a window to the front with the keyboard, waiting (within
// a bound) for the window system to do what was asked, and keeping windows that cannot change
// their size whole when a compositor maximises them.
//
// On X11 the program asks and the window manager obeys. On Wayland a program cannot place or
// raise its windows; a compositor gives the keyboard to each new window, and hands it to another
// only through the activation protocol (xdg-activation), which not every compositor has. A
// compositor may also maximise any window and then requires it to take exactly the maximised size.

#include <functional>

class QWidget;

namespace zorven::qt {

// The toolkit runs on a Wayland compositor, or offscreen (tests: no window system at all).
bool on_wayland();
bool offscreen();

// Processes events other than user input until done() holds or ms milliseconds have passed;
// true when done() held. Keys and clicks wait in the queue, so no handler of the program runs
// on a player's input in the meantime.
bool wait_until(const std::function<bool()>& done, int ms);

// Raises the top-level window and asks for it to become the active window (on Wayland through
// the activation protocol). A window already active is only raised: a needless request could
// arrive after a newer window and cover it. On Wayland, where the compositor has no activation
// protocol or turns the request down, and may_map_again is true, the window is mapped again
// (map_again): a compositor puts a new window on top with the keyboard. A message box is never
// mapped again: hiding it would end it.
void bring_to_front(QWidget* window, bool may_map_again);
// Raises the window and asks for activation whatever the toolkit says of it, where the platform
// has a way to ask.
void request_activation(QWidget* window);
// Hides a shown window and shows it again (it may come up elsewhere: a program cannot place
// windows on Wayland).
void map_again(QWidget* window);
// The time within which an accepted activation arrives.
int activation_grace_ms();

// The windows that take no keyboard (the progress graph): when the window system gives them the
// keyboard all the same, it goes back to its owner, the open message box or else the window that
// last had it.
void set_takes_keyboard(QWidget* window, bool takes);
bool takes_keyboard(const QWidget* window);
// Run when a window that takes the keyboard becomes the active window.
void note_keyboard_window(QWidget* window);
// The open message box, or else the active window when it takes the keyboard, or else the last
// window that did and is still shown; null when there is none.
QWidget* keyboard_owner();

// Where the window's outer top-left corner is to stand, in logical pixels. Wayland gives a
// program no say in it, but sway takes it over its own IPC socket (SWAYSOCK): each time the
// window is mapped there (sway centres every floating window), it is moved to that place.
void set_place(QWidget* window, int x, int y);
// Asks the compositor to move the mapped window to its place, where one can be asked (sway).
void take_place(QWidget* window);
// Whether the compositor takes places (sway, on Wayland).
bool compositor_takes_places();

// Makes a top-level window of fixed content safe under every compositor. On X11 its size is
// fixed. On Wayland, where a maximised size must be taken exactly, the size binds only as a
// minimum (a compositor's resize from the frame's edge may then make it larger: the content stays
// as it is, the rest is background); hold_size, run from the window's change of state, asks a
// maximised or full-screen window to be normal again. The content never moves. fix_size is
// called after each change of the fixed size (the client size).
void fix_size(QWidget* window, int width, int height);
void hold_size(QWidget* window);

}  // namespace zorven::qt
