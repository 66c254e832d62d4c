// SPDX-License-Identifier: MIT
// The random generator gives fractions in [0, 1) and repeats itself for a fixed seed.

#include "platform/random.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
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

// The generator is MT19937-64: for a seed, every fraction is the top 53 bits of the number
// std::mt19937_64 gives for that seed, through many rounds of its state (so every refill, and the
// seeds the program uses, a clock's and a device's, alike), whether a refill twists its words two
// or four at a time (four only where the machine has AVX2).
TEST(Random, DrawsTheNumbersOfMt19937_64) {
    for (bool quads : {false, true}) {
        const bool by_quads = detail::generator.twist_by_quads(quads);
        for (std::uint32_t seed : {0u, 1u, 42u, 5489u, 0x9E3779B9u, 0xFFFFFFFFu}) {
            seed_random(seed);
            std::mt19937_64 reference(seed);
            for (int i = 0; i < 312 * 5 + 7; ++i) {
                const double want = static_cast<double>(reference() >> 11) * 0x1.0p-53;
                ASSERT_EQ(rnd(), want)
                    << "seed " << seed << ", number " << i << (by_quads ? ", by quads" : "");
            }
        }
    }
    detail::generator.twist_by_quads(true);
}

// On a machine without AVX2 a generator twists two words at a time from the start, and asked for
// four it stays at two (the four-word path would die there of an illegal instruction); its
// numbers are the same.
TEST(Random, WithoutAvx2TheGeneratorTwistsByPairs) {
    detail::hide_avx2(true);
    detail::Generator fresh(5489);
    const bool chosen = fresh.twists_by_quads();
    const bool asked = fresh.twist_by_quads(true);
    detail::hide_avx2(false);
    EXPECT_FALSE(chosen) << "a new generator chose the AVX2 path";
    EXPECT_FALSE(asked) << "a generator asked for four words at a time chose the AVX2 path";
    std::mt19937_64 reference(5489);
    for (int i = 0; i < 312 * 2; ++i) ASSERT_EQ(fresh.next53(), reference() >> 11) << i;
}

}  // namespace
}  // namespace zorven::platform
