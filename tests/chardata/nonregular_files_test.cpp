// SPDX-License-Identifier: MIT
// A name in a character data file, or picked or typed, that names no regular file (a FIFO, a
// device, a socket, a link to one) is a missing file for every routine that reads by name: it
// is never opened, FEXIST gives 0, READCHD reports the file as not found, PLAYWAV plays nothing,
// and none of them blocks.

#include "chardata/chardata.h"
#include "chardata/path_routines.h"
#include "chardata/sound.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "tests/platform/nonregular_nodes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorven {
namespace {

using zorven::testing::NonRegularNodes;

class NonRegularFiles : public ::testing::Test {
protected:
    void SetUp() override {
        platform::set_msgbox_handler([this](const std::string& t) { messages_.push_back(t); });
        platform::set_sound_handler([this](const std::string& p) { played_.push_back(p); });
    }
    void TearDown() override {
        platform::set_msgbox_handler({});
        platform::set_sound_handler({});
        WAVFWARN = 0;
        CHDFNAME[1].clear();
    }
    std::vector<std::string> messages_;
    std::vector<std::string> played_;
};

TEST_F(NonRegularFiles, NamedAsAWaveAreMissingFiles) {
    NonRegularNodes nodes(".WAV");
    WAVFWARN = 1;
    for (const NonRegularNodes::Node& n : nodes.nodes()) {
        SCOPED_TRACE(n.kind + ": " + n.name);
        const std::string name = platform::from_native(nodes.path(n.name));
        messages_.clear();
        played_.clear();
        nodes.within_seconds(5, [&] {
            EXPECT_EQ(FEXIST(name), 0);
            PLAYWAV(name);
        });
        EXPECT_TRUE(played_.empty());
        EXPECT_EQ(messages_, std::vector<std::string>{"ファイル " + name + " が存在しません"});
        EXPECT_EQ(nodes.opens(), 0);
    }
}

TEST_F(NonRegularFiles, NamedAsACharacterFileAreNotFound) {
    NonRegularNodes nodes(".CHD");
    for (const NonRegularNodes::Node& n : nodes.nodes()) {
        SCOPED_TRACE(n.kind + ": " + n.name);
        CHDFNAME[1] = platform::from_native(nodes.path(n.name));
        PLNAME[1] = "before";
        messages_.clear();
        nodes.within_seconds(5, [&] {
            EXPECT_EQ(FEXIST(CHDFNAME[1]), 0);
            READCHD(1);
        });
        EXPECT_EQ(messages_, std::vector<std::string>{"ファイルが見つかりません/READCHD"});
        EXPECT_EQ(PLNAME[1], "before");
        EXPECT_EQ(nodes.opens(), 0);
    }
}

}  // namespace
}  // namespace zorven
