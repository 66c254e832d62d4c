#include "tests/package/package_support.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zorven::testing {

namespace fs = std::filesystem;

Outcome run(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    Outcome r;
    char buf[4096];
    for (ssize_t n; rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.out.append(buf, n);
    ::close(fds[0]);
    if (rc != 0) return r;
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path make_scratch(const std::string& prefix) {
    std::string dir = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(dir.data()) == nullptr) return {};
    return dir;
}

void build_and_unpack(const fs::path& scratch, fs::path& deb) {
    const Outcome pack = run({ZORVEN_CPACK, "--config", ZORVEN_BINARY_DIR "/CPackConfig.cmake",
                              "-G", "DEB", "-B", (scratch / "out").string()});
    ASSERT_EQ(pack.status, 0) << pack.out;
    for (const auto& e : fs::directory_iterator(scratch / "out")) {
        if (e.path().extension() == ".deb") deb = e.path();
    }
    ASSERT_FALSE(deb.empty()) << pack.out;
    const Outcome unpack = run({"dpkg", "-x", deb.string(), (scratch / "root").string()});
    ASSERT_EQ(unpack.status, 0) << unpack.out;
}

Display::Display() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd",   fd,          "-screen",
                                     "0",    "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    ::close(fds[1]);
    std::string number;
    char c;
    while (pid_ != 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
}

Display::~Display() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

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

std::set<std::string> Reads::take() {
    std::set<std::string> names;
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0) names.insert(tags_[e->wd] + "/" + e->name);
            p += sizeof(inotify_event) + e->len;
        }
    }
    return names;
}

}  // namespace zorven::testing
