// SPDX-License-Identifier: MIT
#pragma once
// A scratch directory holding what is no regular file (a FIFO with no writer, a character
// device, a socket, links to them), and a recorder of every open of those nodes by anyone
// (inotify IN_OPEN on the nodes themselves, so a link or a relative path cannot hide an open).

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace zorven::testing {

class NonRegularNodes {
public:
    struct Node {
        std::string name;  // the entry's name in the directory
        std::string kind;  // what it is, for the test's messages
        bool watched;      // whether its opens are recorded
    };

    // Makes the nodes, each under a name ending in suffix (".WAV", ".CHD"). The device is one
    // made here with mknod (the null device's numbers) where the process may, else none; the
    // system's own /dev/null is always there through a link, but others may open it at any
    // time, so its opens are not recorded.
    explicit NonRegularNodes(const std::string& suffix) {
        std::string templ =
            (std::filesystem::temp_directory_path() / "zorven-nodes-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
        dir_ = templ;
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);

        add("FIFO" + suffix, "FIFO", ::mkfifo(path("FIFO" + suffix).c_str(), 0600) == 0);
        if (::mknod(path("DEV" + suffix).c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
            add("DEV" + suffix, "character device", true);
        }
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string sock = path("SOCK" + suffix);
        if (s >= 0 && sock.size() < sizeof addr.sun_path) {
            sock.copy(addr.sun_path, sock.size());
            if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                add("SOCK" + suffix, "socket", true);
            }
        }
        if (s >= 0) socket_ = s;
        for (const Node& n : std::vector<Node>(nodes_)) {
            std::filesystem::create_symlink(n.name, dir_ / ("LINK-" + n.name));
            nodes_.push_back({"LINK-" + n.name, "link to a " + n.kind, false});
        }
        std::filesystem::create_symlink("/dev/null", dir_ / ("NULL" + suffix));
        nodes_.push_back({"NULL" + suffix, "link to /dev/null", false});
        // A directory part that is a link to /dev: the name's last part is a device there.
        std::filesystem::create_directory_symlink("/dev", dir_ / "SYS");
        nodes_.push_back({"SYS/null", "device behind a linked directory", false});
    }
    ~NonRegularNodes() {
        if (inotify_ >= 0) ::close(inotify_);
        if (socket_ >= 0) ::close(socket_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    NonRegularNodes(const NonRegularNodes&) = delete;
    NonRegularNodes& operator=(const NonRegularNodes&) = delete;

    const std::vector<Node>& nodes() const { return nodes_; }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    const std::filesystem::path& dir() const { return dir_; }
    bool has_device() const { return has_device_; }

    // The number of opens of a recorded node since the last call.
    int opens() {
        int count = 0;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(inotify_, buf, sizeof buf);
            if (n <= 0) return count;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if ((e->mask & IN_OPEN) != 0) ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

    // Runs f, failing the test when it has not returned within seconds; a call blocked on a
    // FIFO is released by opening the FIFOs for writing, so the test itself does not hang.
    template <typename F>
    void within_seconds(int seconds, F f) {
        auto done = std::async(std::launch::async, f);
        if (done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready) return;
        ADD_FAILURE() << "blocked for " << seconds << " s";
        for (const Node& n : nodes_) {
            const int w = ::open(path(n.name).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (w >= 0) ::close(w);
        }
        done.wait();
    }

private:
    void add(const std::string& name, const std::string& kind, bool made) {
        if (!made) return;
        nodes_.push_back({name, kind, inotify_ >= 0});
        if (inotify_ >= 0) ::inotify_add_watch(inotify_, path(name).c_str(), IN_OPEN);
        if (kind == "character device") has_device_ = true;
    }

    std::filesystem::path dir_;
    std::vector<Node> nodes_;
    int inotify_ = -1;
    int socket_ = -1;
    bool has_device_ = false;
};

}  // namespace zorven::testing
