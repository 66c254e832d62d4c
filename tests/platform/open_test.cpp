// SPDX-License-Identifier: MIT
// What is no regular file is never opened by the reading routines: a FIFO, a device, a socket,
// a link to one or a device behind a linked directory counts as no file, nothing blocks, and the
// kernel records no open of the node.

#include "platform/paths.h"
#include "tests/platform/nonregular_nodes.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace zorven::platform {
namespace {

using zorven::testing::NonRegularNodes;

// The recorder sees an open of each node it watches: without this a test below could not fail.
TEST(NonRegularFiles, RecorderSeesAnOpen) {
    NonRegularNodes nodes(".WAV");
    for (const NonRegularNodes::Node& n : nodes.nodes()) {
        if (!n.watched || n.kind == "socket") continue;
        SCOPED_TRACE(n.kind);
        const int fd = ::open(nodes.path(n.name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_EQ(nodes.opens(), 1);
    }
}

TEST(NonRegularFiles, AreNeitherOpenedNorRead) {
    NonRegularNodes nodes(".WAV");
    if (!nodes.has_device()) {
        std::fprintf(stderr, "no device node could be made here: its opens are not recorded\n");
    }
    for (const NonRegularNodes::Node& n : nodes.nodes()) {
        SCOPED_TRACE(n.kind + ": " + n.name);
        const std::string p = nodes.path(n.name);
        nodes.within_seconds(5, [&] {
            EXPECT_FALSE(opens_for_reading(p));
            const FileRead r = read_whole_file(p, 1 << 20);
            EXPECT_FALSE(r.opened);
            EXPECT_EQ(r.error, ENODEV);
            EXPECT_TRUE(r.bytes.empty());
        });
        EXPECT_EQ(nodes.opens(), 0);
    }
}

// A regular file behind links (a link to a link, a linked directory) still opens, and so does
// a relative name: the open goes to the real path.
TEST(NonRegularFiles, RegularFilesBehindLinksStillOpen) {
    NonRegularNodes nodes(".WAV");
    const std::filesystem::path d = nodes.dir();
    std::ofstream(d / "REAL.WAV") << "RIFF";
    std::filesystem::create_symlink("REAL.WAV", d / "ONE.WAV");
    std::filesystem::create_symlink("ONE.WAV", d / "TWO.WAV");
    std::filesystem::create_directory_symlink(".", d / "HERE");
    for (const char* name : {"REAL.WAV", "ONE.WAV", "TWO.WAV", "HERE/TWO.WAV"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(opens_for_reading((d / name).string()));
        EXPECT_EQ(read_whole_file((d / name).string(), 99).bytes, "RIFF");
    }
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(d);
    EXPECT_EQ(read_whole_file("HERE/ONE.WAV", 99).bytes, "RIFF");
    std::filesystem::current_path(was);
    // A dangling link is a missing file.
    std::filesystem::create_symlink("GONE.WAV", d / "DANGLING.WAV");
    EXPECT_EQ(read_whole_file((d / "DANGLING.WAV").string(), 99).error, ENOENT);
}

}  // namespace
}  // namespace zorven::platform
