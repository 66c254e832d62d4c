// SPDX-License-Identifier: MIT
#include "tests/package/package_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the outside programs that the package tests lean on and turns what they leave behind into
// values a test can compare. Nearly everything goes through one helper that spawns a program and
// collects its output: the window search, the package build and the probe that tells when a new X
// server answers. The X server itself is spawned directly, since it has to outlive the call, and
// its object's destructor stops it. File accesses are gathered separately through inotify, where
// directories must be watched before the accesses of interest and each collection empties the
// queue.
extern char** environ;

namespace zorven::testing {

namespace fs = std::filesystem;

Outcome run(const std::vector<std::string>& args) {
    // Standard output and standard error in pipes of their own, read together, so that neither
    // fills up while the other is waited on, and an error message never mixes with the answer.
    int out[2], err[2];
    if (::pipe(out) != 0) return {};
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return {};
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    // The child needs only the copies at 1 and 2. The parent likewise closes its write ends after
    // the spawn, since a read reports end of file only when no write end is left open.
    for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&fa, fd);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    Outcome r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    char buf[4096];
    // Counts the pipes not yet at their end; a failed spawn starts at 0 and skips the reading.
    for (int open = rc == 0 ? 2 : 0; open > 0;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a pipe closed without data may report only
            // POLLHUP, and the read then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll ignores a negative descriptor, so the finished pipe no longer wakes the
                // loop while the other is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    if (rc != 0) return r;
    int st = 0;
    ::waitpid(pid, &st, 0);
    // Follows the shell's convention for a death by signal: SIGTERM, 15, gives 143.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// Splits at whitespace and keeps the first occurrence of each id, in order: "12 7 12" gives 12, 7.
// A word that is not all digits fails the test but does not stop the parsing.
std::vector<std::string> window_ids(const std::string& out) {
    std::vector<std::string> ids;
    std::istringstream in(out);
    for (std::string id; in >> id;) {
        if (id.find_first_not_of("0123456789") != std::string::npos) {
            ADD_FAILURE() << "xdotool gave \"" << id << "\" for a window id";
            continue;
        }
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

std::vector<std::string> search_windows(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"xdotool", "search"};
    all.insert(all.end(), args.begin(), args.end());
    Outcome r;
    for (int attempt = 0; attempt < 10; ++attempt) {
        r = run(all);
        // An X error on standard error makes the output unreliable, so the search is repeated, up
        // to ten times; after that the last output is used as it is.
        if (r.err.find("X Error") == std::string::npos) break;
        ::usleep(50000);
    }
    return window_ids(r.out);
}

// Binary mode keeps the bytes unchanged; a file that cannot be opened gives an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path make_scratch(const std::string& prefix) {
    std::string dir = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in the string itself, so dir then holds the real name. An empty
    // path means failure, and removing the directory is left to the caller.
    if (::mkdtemp(dir.data()) == nullptr) return {};
    return dir;
}

// Returns void because the ASSERT macros leave by a plain return; a caller has to check for fatal
// failures before using deb.
void build_and_unpack(const fs::path& scratch, fs::path& deb) {
    const Outcome pack = run({ZORVEN_CPACK, "--config", ZORVEN_BINARY_DIR "/CPackConfig.cmake",
                              "-G", "DEB", "-B", (scratch / "out").string()});
    ASSERT_EQ(pack.status, 0) << pack.log();
    for (const auto& e : fs::directory_iterator(scratch / "out")) {
        if (e.path().extension() == ".deb") deb = e.path();
    }
    ASSERT_FALSE(deb.empty()) << pack.log();
    const Outcome unpack = run({"dpkg", "-x", deb.string(), (scratch / "root").string()});
    ASSERT_EQ(unpack.status, 0) << unpack.log();
}

Display::Display() {
    // The lock that every test starting a display takes while it picks a number and starts its
    // Xvfb (tests/e2e/with_display.sh takes it too), so that no two take one number.
    const int lock = ::open("/tmp/zorven-displays.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    struct Unlock {
        int fd;
        // Closing the descriptor releases the lock on every way out of the constructor. O_CLOEXEC
        // above keeps Xvfb from inheriting it, which would hold the lock as long as the server
        // runs.
        ~Unlock() {
            if (fd >= 0) ::close(fd);
        }
    } unlock{lock};
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<int> number(200, 899);
    for (int attempt = 0; attempt < 20 && name_.empty(); ++attempt) {
        const std::string n = std::to_string(number(pick));
        if (fs::exists("/tmp/.X" + n + "-lock") || fs::exists("/tmp/.X11-unix/X" + n)) continue;
        const std::string display = ":" + n;
        // -noreset: the server would reset when the probe below, its last client, leaves, and
        // refuse the program connecting meanwhile.
        std::vector<std::string> args = {"Xvfb",         display,     "-screen", "0",
                                         "1280x1024x24", "-nolisten", "tcp",     "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const int rc = ::posix_spawnp(&pid_, "Xvfb", &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            pid_ = 0;
            // Xvfb could not be started at all, so name_ stays empty, which is how callers see the
            // failure.
            return;
        }
        // Bounded, for a loaded machine; a number taken meanwhile ends Xvfb at once. Still running
        // once a client got in, it holds the lock, and so the display.
        for (int i = 0; i < 150; ++i) {
            // Nonzero means the child has ended and been reaped; clearing pid_ keeps the
            // destructor from signalling a number that may since belong to another process.
            if (::waitpid(pid_, nullptr, WNOHANG) != 0) {
                pid_ = 0;
                break;
            }
            // The probe alone could have been answered by another server on that number, so our
            // own child must also still be alive.
            if (run({"xdpyinfo", "-display", display}).status == 0 &&
                ::waitpid(pid_, nullptr, WNOHANG) == 0) {
                name_ = display;
                break;
            }
            ::usleep(100000);
        }
        if (name_.empty() && pid_ != 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }
}

Display::~Display() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

// Non-blocking, so that take() stops once the queue is empty instead of waiting for the next
// event.
Reads::Reads(unsigned mask) : fd_(::inotify_init1(IN_NONBLOCK)), mask_(mask) {}

Reads::~Reads() {
    if (fd_ >= 0) ::close(fd_);
}

bool Reads::watch(const fs::path& dir, const std::string& tag) {
    const int wd = ::inotify_add_watch(fd_, dir.c_str(), mask_);
    if (wd < 0) return false;
    tags_[wd] = tag;
    return true;
}

// Returns what happened since the previous call, as tag and file name: BELL.WAV in a directory
// tagged "data" becomes "data/BELL.WAV". Repeated events for one file collapse into one entry.
std::set<std::string> Reads::take() {
    std::set<std::string> names;
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // Events on the watched directory itself carry no name and are skipped.
            if (e->len > 0) names.insert(tags_[e->wd] + "/" + e->name);
            // Records vary in size: len counts the name with its padding, so this step lands on
            // the next header.
            p += sizeof(inotify_event) + e->len;
        }
    }
    return names;
}

}  // namespace zorven::testing
