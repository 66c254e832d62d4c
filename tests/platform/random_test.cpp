// The random generator gives fractions in [0, 1) and repeats itself for a fixed seed.

#include "platform/random.h"

#include <gtest/gtest.h>
#include <vector>

namespace zorven::platform {
namespace {

TEST(Random, FractionsLieInUnitIntervalAndRepeatForASeed) {
    seed_random(42);
    std::vector<double> first;
    for (int i = 0; i < 10000; ++i) {
        const double r = rnd();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        first.push_back(r);
    }
    seed_random(42);
    for (double expected : first) ASSERT_EQ(rnd(), expected);
}

}  // namespace
}  // namespace zorven::platform
