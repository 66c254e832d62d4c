#pragma once
// The program's one random generator: fractions in [0, 1).

#include <cstdint>

namespace zorven::platform {

double rnd();
void seed_random(std::uint32_t seed);
void seed_random_from_clock();

}  // namespace zorven::platform
