// SPDX-License-Identifier: MIT
// Start-up comparison: runs programs in turn and reports, for each, the time from its spawn to its
// first window painted and idle (which the program writes, as the monotonic clock's nanoseconds,
// to the pipe named by ZORVEN_BENCH_PAINTED_FD), its peak resident memory (the kernel's
// ru_maxrss of the child) and the time to its own exit. Usage:
//   startup_compare RUNS NAME PROGRAM [NAME PROGRAM]...
// Three warm-up rounds are not counted; the order within a round rotates every round, so that no
// program always runs with the caches another one just left. One line per program:
// name, median ms to painted, fastest ms to painted, median peak RSS in MB, median ms to exit.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    double ms = 0;  // to the first window painted
    double rss_mb = 0;
    double exit_ms = 0;
};

bool run_once(const std::string& program, Sample& out) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::setenv("ZORVEN_BENCH_PAINTED_FD", std::to_string(fds[1]).c_str(), 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool spawned = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0;
    ::close(fds[1]);
    if (!spawned) {
        ::close(fds[0]);
        return false;
    }
    int status = 0;
    rusage usage{};
    const bool waited = ::wait4(pid, &status, 0, &usage) == pid;
    const auto end = std::chrono::steady_clock::now();
    char line[64] = {};
    const ssize_t got = ::read(fds[0], line, sizeof line - 1);
    ::close(fds[0]);
    if (!waited || got <= 0) return false;
    const auto painted = std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(std::strtoll(line, nullptr, 10)));
    out.ms = std::chrono::duration<double, std::milli>(painted - start).count();
    out.exit_ms = std::chrono::duration<double, std::milli>(end - start).count();
    out.rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Series {
    std::string name;
    std::string program;
    std::vector<double> ms;
    std::vector<double> rss;
    std::vector<double> exit_ms;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: startup_compare RUNS NAME PROGRAM [NAME PROGRAM]...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<Series> s;
    for (int a = 2; a + 1 < argc; a += 2) s.push_back({argv[a], argv[a + 1], {}, {}, {}});
    const int n = static_cast<int>(s.size());
    for (int i = -3; i < runs; ++i) {
        for (int k = 0; k < n; ++k) {
            Series& one = s[(i + 3 + k) % n];
            Sample sample;
            if (!run_once(one.program, sample)) {
                std::fprintf(stderr, "startup_compare: %s failed\n", one.program.c_str());
                return 1;
            }
            if (i >= 0) {
                one.ms.push_back(sample.ms);
                one.rss.push_back(sample.rss_mb);
                one.exit_ms.push_back(sample.exit_ms);
            }
        }
    }
    for (const Series& one : s) {
        std::printf("%s %.1f %.1f %.1f %.1f\n", one.name.c_str(), median(one.ms),
                    *std::min_element(one.ms.begin(), one.ms.end()), median(one.rss),
                    median(one.exit_ms));
    }
    return 0;
}
