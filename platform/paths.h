// SPDX-License-Identifier: MIT
#pragma once
// DOS-style paths (drive, colon, backslashes) are what the program speaks; these map them to the
// native file system and give the few file operations the program needs on native paths.
// Off Windows the native root "/" is drive C: and each backslash a slash:
// C:\home\ann\A.CHD <-> /home/ann/A.CHD. Letter case is kept as given. No other drive exists:
// a path on one maps to the empty native path, which names no file.
//
// Three units hold them, by what a reader looks for: paths.cpp the mapping and the lookup of a
// name on disk, directories.cpp listing and creating directories, files.cpp reading and saving
// files (the save that survives a kill, hard links, permissions).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zorven::platform {

std::string to_native(const std::string& dos);
std::string from_native(const std::string& native);

// The native path under which a file is on disk. Names in memory are UTF-8, but files unpacked
// from old Japanese archives are named in Shift-JIS bytes, and the DOS paths the program speaks
// find a name in any letter case. Each part of the path (directories too) is taken by its exact
// UTF-8 name when there is one, else by the same name in CP932 bytes, else by an entry whose name
// (a Shift-JIS one decoded) differs only in the case of its letters: ASCII and the full-width
// Latin letters of CP932. Of several such entries the one with the smallest name in byte order
// is taken (upper case before lower; a UTF-8 name before the same name in Shift-JIS bytes), so
// the choice never changes with the order of a directory. A part found under none of these, and
// everything after it, stays as given (so a new file is created under the name as given). Every
// file routine below looks files up this way. The exact name costs one lstat; a directory is
// read only where a part is not there under its exact name, and its listing kept while the
// directory stays as it was (see read_ahead).
std::string find_native(const std::string& native);

// Reads the directories in a thread of their own, for the look-ups of names in another letter
// case that are to come: a directory read for one is kept (a few of them, the last read), and
// read again only once it has changed (its inode, modification or change time), so a pack of a
// hundred thousand files costs the GUI thread its read once, and not at all when it was read
// ahead. Returns at once; does nothing while an earlier read ahead still runs, or when no thread
// can be had.
void read_ahead(std::vector<std::string> native_dirs);

// A native path as the program names it: each part stored in Shift-JIS bytes decoded to UTF-8
// (find_native finds it again); other parts as they are.
std::string decoded_native(const std::string& native);

// One entry of a directory: its name in UTF-8 (a name stored in Shift-JIS bytes decoded), and
// what it is once symbolic links are followed.
struct DirEntry {
    std::string name;
    bool directory = false;
    bool regular = false;
};

// The entries of a directory, except "." and "..", in no particular order. A name that is not
// UTF-8 is listed decoded when it is valid CP932 (and not also there in UTF-8), and not at all
// otherwise: no name of the list could be found again. Entries that cannot be examined (a
// dangling link) are left out; an unreadable directory gives an empty list.
std::vector<DirEntry> list_directory(const std::string& native_dir);

// Whether a native path is a directory whose entries can be listed and entered.
bool readable_directory(const std::string& native);

// Creates a directory and any missing parents, each new one readable by its owner alone (the
// player's own data). Returns 0 when the directory is there afterwards, or the errno.
int make_directories(const std::string& native);

// Whether a native path names a regular file (a link to one included) that opens for reading.
// It is opened as read_whole_file opens it and closed again at once: a directory, device, FIFO
// or socket is never opened.
bool opens_for_reading(const std::string& native);

// A regular file opened for reading as read_whole_file opens it: its descriptor (the caller's
// to close), or -1 with errno, and its name as found on disk (find_native).
struct OpenedFile {
    int fd = -1;
    std::string path;
};
OpenedFile open_for_reading(const std::string& native);

// Reads a descriptor from its offset to its end into bytes: 0, EFBIG past max_bytes (what was
// read so far is kept), or the errno of a failed read.
int read_from(int fd, std::string& bytes, std::size_t max_bytes);

struct FileRead {
    bool opened = false;  // false: no regular file of that name could be opened
    int error = 0;        // errno of the failure, 0 when the whole file was read
    std::string bytes;    // the content, complete only when error is 0
};

// Reads a whole regular file of at most max_bytes; a larger file is a read error (EFBIG).
// Only a regular file is opened: what the name is (links followed, as an open would) is looked
// at first without opening it, and a directory (EISDIR), a device, FIFO or socket (ENODEV) is
// never opened, since opening a device can act on it (a serial line, a tape, a camera). The
// open itself follows no link (a path with links is opened by its real path) and must reach the
// very file looked at (else ENODEV): a link swapped in meanwhile is not followed, and whatever
// else took the name is closed unread (O_NONBLOCK: a FIFO there does not block).
FileRead read_whole_file(const std::string& native, std::size_t max_bytes);

// Replaces the file at a native path by bytes, so that however the save ends (a failure, a
// kill at any moment) the file is afterwards wholly the old contents or wholly the new, at the
// latest once read_saved_file or recover_saves has run. A temporary file in the same directory
// is written, flushed to the disk and renamed over the target, which keeps its permissions,
// owner and group. A symbolic link is followed, not replaced: a link to no file creates the
// file where it points. Only a regular file is replaced, or created where no file is: a
// directory (EISDIR), a device, FIFO or socket (ENODEV), or a link to one, is left alone.
// An existing file is written only where a truncate of it would be allowed by the process's
// rights (EACCES for a file the player may not write; root may write a read-only file, which
// stays read-only). It is rewritten in place instead, as a truncate would, when it has more than
// one name (hard links: every name sees the new contents), when its directory takes no new file,
// or when a new file could not keep its owner and group. Its old contents are kept first in a
// journal in the player's data directory (app_dir), flushed before the file is touched, put back
// when the rewrite fails, and removed once the new contents are on the disk; where no journal
// can be written the save is refused with that errno. Only as much as the file held when it was
// opened is kept, and a file over max_old_bytes is refused (EFBIG), as a read of it would be.
// One save of a file runs at a time: a second one, in this process or another, waits for the
// first (at most 10 s, else EWOULDBLOCK). Each save first removes what earlier saves that were
// killed left: in the target's directory and the data directory, and the journals, whose old
// contents go back into their files. Returns 0 only once the new contents are on the disk, or
// the errno of the step that failed; on failure the old file is exactly as it was and no file
// of the save is left.
// The default of max_old_bytes: the most the character data reader takes.
inline constexpr std::size_t save_max_old_bytes = std::size_t{16} << 20;
int replace_file(const std::string& native, const std::string& bytes,
                 std::size_t max_old_bytes = save_max_old_bytes);

// Reads a whole file as read_whole_file does, as it was saved: where a save of it was killed
// while rewriting it in place, its old contents go back first (or, where it cannot be written,
// are read from the journal); while another save of it runs, the read waits for it (at most
// 10 s).
FileRead read_saved_file(const std::string& native, std::size_t max_bytes);

// What saves that were killed left, put right at the program's start: each journal's old
// contents back in their file, and the files of unfinished saves removed, in the data
// directory and in each directory where a save was running. Saves that still run (in another
// process) are left alone.
void recover_saves();

// Test seam of the saves: each step that decides what a crash leaves on the disk, announced
// before it is taken, in order: "fsync" (path: the file or directory flushed), "rename" (path
// renamed over to: the new contents over the file, or a journal into its own name), "rewrite"
// (path: a file about to be rewritten in place). A handler's answer
// other than 0 is taken as that step's errno, so that a test can make a step fail. An empty
// handler, the default, restores the plain steps.
struct SaveStep {
    std::string op;
    std::string path;
    std::string to;
};
using SaveStepHandler = std::function<int(const SaveStep&)>;
void set_save_step_handler(SaveStepHandler handler);

}  // namespace zorven::platform
