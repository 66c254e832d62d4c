// Start-up comparison: runs programs in turn, each from exec to its own exit, and reports wall
// time and peak resident memory of each (the kernel's ru_maxrss of the child). Usage:
//   startup_compare RUNS NAME PROGRAM [NAME PROGRAM]...
// Three warm-up rounds are not counted; the order within a round rotates every round, so that no
// program always runs with the caches another one just left. One line per program:
// name, median ms, fastest ms, median peak RSS in MB.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    double ms = 0;
    double rss_mb = 0;
};

bool run_once(const std::string& program, Sample& out) {
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return false;
    const auto end = std::chrono::steady_clock::now();
    out.ms = std::chrono::duration<double, std::milli>(end - start).count();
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
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: startup_compare RUNS NAME PROGRAM [NAME PROGRAM]...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<Series> s;
    for (int a = 2; a + 1 < argc; a += 2) s.push_back({argv[a], argv[a + 1], {}, {}});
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
            }
        }
    }
    for (const Series& one : s) {
        std::printf("%s %.1f %.1f %.1f\n", one.name.c_str(), median(one.ms),
                    *std::min_element(one.ms.begin(), one.ms.end()), median(one.rss));
    }
    return 0;
}
