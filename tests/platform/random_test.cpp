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

}  // namespace
}  // namespace zorven::platform
