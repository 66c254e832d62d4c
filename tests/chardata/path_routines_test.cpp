// The path routines work on DOS-style paths by characters.

#include "chardata/path_routines.h"

#include <gtest/gtest.h>

namespace zorven {
namespace {

TEST(PathRoutines, SplitAndJoin) {
    EXPECT_EQ(PATHJOIN("C:\\WINDOWS\\", "TADA.WAV"), "C:\\WINDOWS\\TADA.WAV");
    EXPECT_EQ(PATHJOIN("C:\\WINDOWS", "TADA.WAV"), "C:\\WINDOWS\\TADA.WAV");
    EXPECT_EQ(DIRPART("C:\\TADA.WAV"), "C:\\");
    EXPECT_EQ(DIRPART("\\TADA.WAV"), "\\");
    EXPECT_EQ(DIRPART("C:\\A\\B.WAV"), "C:\\A");
    EXPECT_EQ(DIRPART("TADA.WAV"), "");
    EXPECT_EQ(FILEPART("C:\\A\\B.WAV"), "B.WAV");
    EXPECT_EQ(FILEPART("C:B.WAV"), "B.WAV");
}

}  // namespace
}  // namespace zorven
