// SPDX-License-Identifier: MIT
// The frame both seed writers share: `main(DIRECTORY)` creates the directory, asks the writer's
// own function for its seeds (name and bytes each) and writes every seed as a file there.

#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorven::fuzz {

using Seeds = std::vector<std::pair<std::string, std::string>>;

// make gets the directory (for scratch files of its own) and gives the seeds, or nothing when it
// could not make them (it says why itself). Returns main's status: 0, 1 when a seed could not be
// made or written, 2 on a wrong command line.
inline int write_seeds(int argc, char** argv,
                       std::optional<Seeds> (*make)(const std::filesystem::path& dir)) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::optional<Seeds> seeds = make(dir);
    if (!seeds) return 1;
    for (const auto& [name, bytes] : *seeds) {
        std::ofstream out(dir / name, std::ios::binary);
        out << bytes;
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace zorven::fuzz
