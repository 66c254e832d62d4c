// SPDX-License-Identifier: MIT
#pragma once
// What the package tests share: running a program and reading its output, the Debian package
// built from this build and unpacked into a scratch directory, an Xvfb display of the test's own,
// and the files the game opens or reads in watched directories.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zorven::testing {

struct Outcome {
    int status = -1;  // the exit status, 128 + the signal for a killed program, -1 if not started
    std::string out;  // what it wrote to standard output: the answer a caller may parse
    std::string err;  // what it wrote to standard error: for messages only
    // Both, for a failure message.
    std::string log() const { return out + err; }
};

// Runs a program (searched on PATH) with the current environment and waits for it.
Outcome run(const std::vector<std::string>& args);

// The window ids in xdotool's standard output, each once, in their order; a word that is no
// number is a test failure and is left out.
std::vector<std::string> window_ids(const std::string& out);

// The ids of the windows an xdotool search (the arguments after "search") finds. A window
// destroyed while xdotool searches ends the search with an X error, as if there were no window:
// such a search is made again (a few times, then its answer stands).
std::vector<std::string> search_windows(const std::vector<std::string>& args);

// The whole content of a file, as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& p);

// A fresh directory in the temporary directory, named after the prefix; empty on failure.
std::filesystem::path make_scratch(const std::string& prefix);

// Builds the Debian package with cpack into scratch/out and unpacks it with dpkg -x into
// scratch/root; sets deb to the package. A failure is a fatal test failure with the tool's output.
void build_and_unpack(const std::filesystem::path& scratch, std::filesystem::path& deb);

// A display of our own, as tests/e2e/with_display.sh starts one: Xvfb on a number drawn from 200
// to 899 and held by its lock file (one that -displayfd picks has none, so another server could
// take over its socket), used once a client has connected to it. The name is empty when no Xvfb
// could be started.
class Display {
public:
    Display();
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

// The files opened or read (the inotify event mask given, IN_OPEN or IN_ACCESS) in the watched
// directories since the last take, each as "<dir tag>/<name>".
class Reads {
public:
    explicit Reads(unsigned mask);
    ~Reads();
    Reads(const Reads&) = delete;
    Reads& operator=(const Reads&) = delete;
    bool watch(const std::filesystem::path& dir, const std::string& tag);
    std::set<std::string> take();

private:
    int fd_;
    unsigned mask_;
    std::map<int, std::string> tags_;
};

}  // namespace zorven::testing
