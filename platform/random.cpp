#include "platform/random.h"

#include <chrono>
#include <random>

namespace zorven::platform {

namespace {
// At namespace scope rather than a function-local static: no guard check on every draw.
std::mt19937_64 gen{std::random_device{}()};
std::mt19937_64& generator() {
    return gen;
}
}  // namespace

double rnd() {
    // 53 random bits scaled into [0, 1); never 1.0, unlike some uniform_real_distribution builds.
    return static_cast<double>(generator()() >> 11) * 0x1.0p-53;
}

void seed_random(std::uint32_t seed) {
    generator().seed(seed);
}

void seed_random_from_clock() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    generator().seed(static_cast<std::uint64_t>(ticks));
}

}  // namespace zorven::platform
