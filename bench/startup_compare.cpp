// Start-up comparison: runs two programs alternately, each from exec to its own exit, and reports
// wall time and peak resident memory of each (the kernel's ru_maxrss of the child). Usage:
//   startup_compare RUNS NAME_A PROGRAM_A NAME_B PROGRAM_B
// Three warm-up runs of each are not counted; the order within a pair swaps every run, so that
// neither program always runs with the caches the other one just left.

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
    if (argc != 6) {
        std::fprintf(stderr, "usage: startup_compare RUNS NAME_A PROGRAM_A NAME_B PROGRAM_B\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    Series s[2] = {{argv[2], argv[3], {}, {}}, {argv[4], argv[5], {}, {}}};
    for (int i = -3; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            Series& one = s[(i + k) % 2 == 0 ? 0 : 1];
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
    // name, median ms, min ms, median peak RSS MB
    for (const Series& one : s) {
        std::printf("%s %.1f %.1f %.1f\n", one.name.c_str(), median(one.ms),
                    *std::min_element(one.ms.begin(), one.ms.end()), median(one.rss));
    }
    return 0;
}
