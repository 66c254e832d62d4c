// SPDX-License-Identifier: MIT
#pragma once
// A fresh directory of one test under the system's temporary directory, removed with all it holds
// when the object goes, and the plain file reads and writes the tests make in it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

namespace zorven::testing {

class ScratchDir {
public:
    // The directory is named prefix-XXXXXX; made() tells whether it could be made.
    explicit ScratchDir(const std::string& prefix) {
        std::string templ =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(templ.data()) != nullptr) dir_ = templ;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool made() const { return !dir_.empty(); }
    const std::filesystem::path& dir() const { return dir_; }

    static void write(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // The whole of a file; empty when it cannot be read.
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The names in the directory, or in a directory below it.
    std::set<std::string> listing(const std::string& sub = "") const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_ / sub)) {
            names.insert(e.path().filename());
        }
        return names;
    }

private:
    std::filesystem::path dir_;
};

}  // namespace zorven::testing
