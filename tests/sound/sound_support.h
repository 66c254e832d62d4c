// SPDX-License-Identifier: MIT
#pragma once
// What the sound tests share: the programs they run (the sound server's tools), whether a
// PulseAudio server answers, and test tones written as wave files.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zorven::testing {

// A program run in a child process with fork and exec, its standard output (and, if asked, its
// standard error) gathered by a thread of its own. Not QProcess: ThreadSanitizer cannot follow
// the way Qt starts its children and then reports races on locks that are in fact held.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { kill(); }

    // Starts `program` (looked up in PATH) with `args`, the environment this process's own plus
    // `env` ("NAME=value", each replacing a variable of that name); false if it cannot start.
    bool start(const std::string& program, const std::vector<std::string>& args,
               bool merge_stderr = false, const std::vector<std::string>& env = {}) {
        const std::string path = find_program(program);
        if (path.empty()) return false;
        // Everything the child needs is made before the fork: after it, in a threaded program,
        // the child may only call what is safe in a signal handler until exec.
        std::vector<std::string> argv_s{program};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<std::string> env_s;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view var(*e);
            const auto replaced = [&](const std::string& set) {
                const auto eq = set.find('=');
                return var.substr(0, var.find('=')) == std::string_view(set).substr(0, eq);
            };
            if (std::none_of(env.begin(), env.end(), replaced)) env_s.emplace_back(var);
        }
        env_s.insert(env_s.end(), env.begin(), env.end());
        std::vector<char*> argv, envp;
        for (auto& a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env_s) envp.push_back(e.data());
        envp.push_back(nullptr);

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return false;
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            if (merge_stderr) ::dup2(out[1], STDERR_FILENO);
            ::execve(path.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        if (null >= 0) ::close(null);
        if (pid_ < 0) {
            ::close(out[0]);
            return false;
        }
        fd_ = out[0];
        stop_ = false;
        done_ = false;
        reader_ = std::thread([this] { gather(); });
        return true;
    }
    // What the child wrote since the last call.
    std::string take() {
        std::lock_guard lock(mutex_);
        return std::exchange(output_, {});
    }
    // Whether it still runs (false once it has ended and been waited for).
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == 0) return true;
        if (r == pid_) ended(status);
        return false;
    }
    // Waits up to `ms` milliseconds for it to end; true if it has ended.
    bool wait(int ms) {
        for (int waited = 0; running(); waited += 5) {
            if (waited >= ms) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stop_reader();
        return true;
    }
    // Asks it to end (SIGTERM), then ends it (SIGKILL) if it has not within `ms` milliseconds.
    void terminate(int ms = 5000) {
        if (running()) ::kill(pid_, SIGTERM);
        if (!wait(ms)) kill();
    }
    void kill() {
        if (running()) ::kill(pid_, SIGKILL);
        wait(5000);
        stop_reader();
    }
    // Whether it ended by itself (not by a signal), and then with which status.
    bool normal_exit() const { return normal_exit_; }
    int exit_code() const { return exit_code_; }
    bool succeeded() const { return normal_exit_ && exit_code_ == 0; }

private:
    static std::string find_program(const std::string& program) {
        if (program.find('/') != std::string::npos) return program;
        const char* path = std::getenv("PATH");
        std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
        while (!dirs.empty()) {
            const auto colon = dirs.find(':');
            const std::string candidate = std::string(dirs.substr(0, colon)) + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
        }
        return {};
    }
    void ended(int status) {
        normal_exit_ = WIFEXITED(status);
        exit_code_ = normal_exit_ ? WEXITSTATUS(status) : -1;
        pid_ = -1;
    }
    // Reads the pipe until the child closes it or the reader is stopped, polling so that a
    // stop is seen within 50 ms.
    void gather() {
        char buf[16384];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            std::lock_guard lock(mutex_);
            output_.append(buf, static_cast<std::size_t>(n));
        }
        done_ = true;
    }
    // After the child has ended: whatever is still in the pipe is read, then the reader ends.
    // The pipe gives EOF once the child (and any child of its own holding it) has gone; the
    // stop ends the reader should a grandchild keep it open.
    void stop_reader() {
        if (!reader_.joinable()) return;
        for (int i = 0; i < 40 && !done_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stop_ = true;
        reader_.join();
        ::close(fd_);
        fd_ = -1;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::string output_;
    bool normal_exit_ = false;
    int exit_code_ = -1;
};

// Runs `program` with `args` to its end, for at most `ms` milliseconds; its standard output if it
// ended with status 0, else nothing.
inline std::optional<std::string> run_program(const std::string& program,
                                              const std::vector<std::string>& args,
                                              int ms = 10000) {
    Child c;
    if (!c.start(program, args)) return std::nullopt;
    if (!c.wait(ms)) return std::nullopt;
    if (!c.succeeded()) return std::nullopt;
    return c.take();
}

inline bool pulse_answers() {
    return run_program("pactl", {"info"}).has_value();
}

// Writes a 16-bit mono sine at 44.1 kHz of the given length and amplitude with 10 ms fades, its
// directory made first.
inline void write_tone(const std::filesystem::path& path, double freq, double seconds,
                       double amplitude) {
    const int rate = 44100;
    const auto n = static_cast<std::uint32_t>(seconds * rate);
    std::string b = "RIFF";
    const auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(36 + 2 * n, 4);
    b += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    b += "data";
    put(2 * n, 4);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double fade = std::min({1.0, t / 0.01, (seconds - t) / 0.01});
        const double v = amplitude * fade * std::sin(2.0 * std::numbers::pi * freq * t);
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << b;
}

}  // namespace zorven::testing
