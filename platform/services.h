// SPDX-License-Identifier: MIT
#pragma once
// The program's doors to the outside world. Each service has a real implementation (installed
// by platform/ui at start-up, or a plain default here) and a seam that tests install instead.

#include <functional>
#include <string>

namespace zorven::platform {

using TextHandler = std::function<void(const std::string&)>;

// Message box: a modal box with the text and one OK button. The test handler records the text
// and returns at once; an empty function restores the real box.
void set_msgbox_handler(TextHandler handler);
void set_msgbox_backend(TextHandler backend);
void message_box(const std::string& text);

// Message boxes that follow one another (the move reports of one turn): while a chain lives, a
// confirmed box stays up until the next one has come up over it, and the window the boxes report
// on gets the keyboard back once, as the outermost chain ends, never between its boxes. The
// backend is told each end of a chain; without one a chain does nothing.
void set_msgbox_chain_end_backend(std::function<void()> backend);
bool msgbox_chained();
class MessageBoxChain {
public:
    MessageBoxChain();
    ~MessageBoxChain();
    MessageBoxChain(const MessageBoxChain&) = delete;
    MessageBoxChain& operator=(const MessageBoxChain&) = delete;
};

// Program end: closes every window and leaves the process at once.
void set_end_handler(std::function<void()> handler);
void set_end_backend(std::function<void()> backend);
void end_program();

// Wave playback: starts the sound at a native path asynchronously, replacing one still playing;
// an empty path only stops it. A test's handler is given the path alone. The real backend is
// given the file open for reading too (a descriptor it owns and closes, -1 for none), and reads
// the sound from it, on its own thread.
using SoundBackend = std::function<void(const std::string& native_path, int fd)>;
void set_sound_handler(TextHandler handler);
void set_sound_backend(SoundBackend backend);
// The file at the path is opened here (as open_for_reading opens it) for the backend.
void play_wave(const std::string& native_path);
// The file already open at fd, which this takes over: the backend reads it, else it is closed.
void play_wave(const std::string& native_path, int fd);

// The Windows directory, as a DOS-style path. Off Windows it is the program's own sound
// directory, <exe dir>/../share/zorven/sounds both in the build tree and when installed.
void set_windows_dir(std::string dos_path);
std::string windows_dir();

// The program's directory and the working directory, DOS-style. The program's directory is
// where a player's own files go (the wave files the editor copies): off Windows the player's
// data directory of the game, $XDG_DATA_HOME/zorven, or ~/.local/share/zorven when that
// variable is unset or not an absolute path. An installed executable's directory cannot be
// written. It need not exist: it is created when something is first copied there.
void set_app_dir(std::string dos_path);
std::string app_dir();

// The player's data directory of the game by the rule above, native form.
std::string player_data_dir();
void set_current_dir(std::string dos_path);
std::string current_dir();

// The directory of the running executable, native form.
std::string executable_dir();

}  // namespace zorven::platform
