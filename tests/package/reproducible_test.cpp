// SPDX-License-Identifier: MIT
// The same source gives the same package: built twice from this build tree with a pause between,
// and once from a second build directory of the same source, the three .deb files are byte for
// byte the same. Every member of the package, the .deb's own and every file of control.tar and
// data.tar, carries the source's date (the last commit's, else the changelog's), owners root, and
// the gzip headers no time; a SOURCE_DATE_EPOCH of the caller's wins.

#include "tests/package/package_support.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zorven::testing;

// One member of an ar archive: its header fields and its bytes.
struct ArMember {
    std::string name;
    long long mtime = -1;
    int uid = -1;
    int gid = -1;
    std::string bytes;
};

std::string trimmed(const std::string& s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// The members of a .deb (a plain ar archive of the common format); empty when it is none.
std::vector<ArMember> ar_members(const std::string& deb) {
    std::vector<ArMember> out;
    if (deb.rfind("!<arch>\n", 0) != 0) return out;
    std::size_t at = 8;
    while (at + 60 <= deb.size()) {
        const std::string h = deb.substr(at, 60);
        if (h.substr(58, 2) != "`\n") return {};
        ArMember m;
        m.name = trimmed(h.substr(0, 16));
        m.mtime = std::atoll(h.substr(16, 12).c_str());
        m.uid = std::atoi(h.substr(28, 6).c_str());
        m.gid = std::atoi(h.substr(34, 6).c_str());
        const std::size_t size = std::strtoull(h.substr(48, 10).c_str(), nullptr, 10);
        at += 60;
        if (at + size > deb.size()) return {};
        m.bytes = deb.substr(at, size);
        out.push_back(m);
        at += size + size % 2;
    }
    return out;
}

// "2026-12-20 12:00:00", as tar --utc --full-time shows a time.
std::string utc_text(long long epoch) {
    const std::time_t t = static_cast<std::time_t>(epoch);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string first_line(const std::string& s) {
    return s.substr(0, s.find('\n'));
}

// The date the package should carry when the caller sets none: the last commit's when the source
// tree is a checkout of its own, else the changelog's newest entry's.
long long source_date() {
    const Outcome top = run({"git", "-C", ZORVEN_SOURCE_DIR, "rev-parse", "--show-toplevel"});
    std::error_code ec;
    if (top.status == 0 && fs::equivalent(first_line(top.out), ZORVEN_SOURCE_DIR, ec)) {
        const Outcome log = run({"git", "-C", ZORVEN_SOURCE_DIR, "log", "-1", "--format=%ct"});
        if (log.status == 0) return std::atoll(log.out.c_str());
    }
    const Outcome changelog =
        run({"dpkg-parsechangelog", "-l", ZORVEN_SOURCE_DIR "/packaging/changelog", "-STimestamp"});
    return changelog.status == 0 ? std::atoll(changelog.out.c_str()) : -1;
}

// Builds the package of the build tree into out; the package's bytes, empty on failure.
std::string pack(const fs::path& build, const fs::path& out) {
    const Outcome r = run({ZORVEN_CPACK, "--config", (build / "CPackConfig.cmake").string(), "-G",
                           "DEB", "-B", out.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    for (const auto& e : fs::directory_iterator(out)) {
        if (e.path().extension() == ".deb") return read_file(e.path());
    }
    ADD_FAILURE() << "no .deb in " << out << ":\n" << r.out;
    return {};
}

// Checks every member's time and owner, and the gzip headers. Member bytes go to dir.
void expect_stamped(const std::string& deb, long long epoch, const fs::path& dir) {
    const std::vector<ArMember> members = ar_members(deb);
    ASSERT_EQ(members.size(), 3u) << "not a .deb of three members";
    EXPECT_EQ(members[0].name, "debian-binary");
    for (const ArMember& m : members) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.mtime, epoch);
        EXPECT_EQ(m.uid, 0);
        EXPECT_EQ(m.gid, 0);
        if (m.name == "debian-binary") continue;
        // A gzip header's time (bytes 4 to 7) is 0: none.
        ASSERT_GE(m.bytes.size(), 10u);
        EXPECT_EQ(m.bytes.substr(0, 2), "\x1f\x8b");
        EXPECT_EQ(m.bytes.substr(4, 4), std::string(4, '\0'));
        const fs::path file = dir / m.name;
        std::ofstream(file, std::ios::binary) << m.bytes;
        const Outcome list =
            run({"tar", "--utc", "--full-time", "--numeric-owner", "-tvf", file.string()});
        ASSERT_EQ(list.status, 0) << list.out;
        std::istringstream lines(list.out);
        int entries = 0;
        for (std::string line; std::getline(lines, line); ++entries) {
            // mode owner/group size date time name
            std::istringstream in(line);
            std::string mode, owner, size, date, time;
            in >> mode >> owner >> size >> date >> time;
            EXPECT_EQ(owner, "0/0") << line;
            EXPECT_EQ(date + " " + time, utc_text(epoch)) << line;
        }
        EXPECT_GT(entries, 1) << list.out;
    }
}

// The first byte at which two packages differ, for the failure message.
std::string difference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(i);
}

class Reproducible : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::unsetenv("SOURCE_DATE_EPOCH");
        scratch_ = make_scratch("zorven-reproducible");
        ASSERT_FALSE(scratch_.empty());
        first_ = pack(ZORVEN_BINARY_DIR, scratch_ / "first");
        // Long enough for the clock's second to change, so that a time stamp from the clock
        // would show.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        again_ = pack(ZORVEN_BINARY_DIR, scratch_ / "again");

        // A second build directory of the same source, configured as this build is (same
        // generator, compiler, build type and flags), with only what the package holds.
        const fs::path second = scratch_ / "second-build";
        const Outcome configure =
            run({ZORVEN_CMAKE, "-G", ZORVEN_GENERATOR, "-C", ZORVEN_SECOND_CACHE, "-S",
                 ZORVEN_SOURCE_DIR, "-B", second.string()});
        ASSERT_EQ(configure.status, 0) << configure.out;
        const Outcome build = run({ZORVEN_CMAKE, "--build", second.string(), "-j", "4"});
        ASSERT_EQ(build.status, 0) << build.out;
        elsewhere_ = pack(second, scratch_ / "elsewhere");
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        if (!scratch_.empty()) fs::remove_all(scratch_, ec);
    }

    static fs::path scratch_;
    static std::string first_;
    static std::string again_;
    static std::string elsewhere_;
};
fs::path Reproducible::scratch_;
std::string Reproducible::first_;
std::string Reproducible::again_;
std::string Reproducible::elsewhere_;

TEST_F(Reproducible, ThreeBuildsGiveTheSameBytes) {
    ASSERT_FALSE(first_.empty());
    EXPECT_TRUE(first_ == again_) << "built again after a pause: " << difference(first_, again_);
    EXPECT_TRUE(first_ == elsewhere_)
        << "built in a second build directory: " << difference(first_, elsewhere_);
}

TEST_F(Reproducible, EveryMemberCarriesTheSourceDate) {
    const long long epoch = source_date();
    ASSERT_GT(epoch, 0);
    const fs::path dir = scratch_ / "members";
    fs::create_directories(dir);
    expect_stamped(first_, epoch, dir);
}

TEST_F(Reproducible, TheCallersSourceDateWins) {
    const long long epoch = 1700000000;  // 2023-11-14 22:13:20 UTC
    ::setenv("SOURCE_DATE_EPOCH", std::to_string(epoch).c_str(), 1);
    const std::string deb = pack(ZORVEN_BINARY_DIR, scratch_ / "callers");
    ::unsetenv("SOURCE_DATE_EPOCH");
    const fs::path dir = scratch_ / "callers-members";
    fs::create_directories(dir);
    expect_stamped(deb, epoch, dir);
}

// A source tree that is no checkout of its own (an unpacked source, here one inside the build
// directory, which may itself be inside a checkout) takes the changelog's newest entry.
TEST_F(Reproducible, WithoutACheckoutTheChangelogsDate) {
    const fs::path source = fs::path(ZORVEN_BINARY_DIR) / "reproducible-source";
    fs::create_directories(source / "packaging");
    fs::copy_file(ZORVEN_SOURCE_DIR "/packaging/changelog", source / "packaging/changelog",
                  fs::copy_options::overwrite_existing);
    const Outcome parsed = run(
        {"dpkg-parsechangelog", "-l", (source / "packaging/changelog").string(), "-STimestamp"});
    ASSERT_EQ(parsed.status, 0) << parsed.out;
    const Outcome r = run({ZORVEN_CMAKE, "-DCPACK_ZORVEN_SOURCE_DIR=" + source.string(), "-P",
                           ZORVEN_SOURCE_DIR "/packaging/source_date.cmake"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("SOURCE_DATE_EPOCH=" + first_line(parsed.out) +
                         ", from the changelog's newest entry"),
              std::string::npos)
        << r.out;
    std::error_code ec;
    fs::remove_all(source, ec);
}

}  // namespace
