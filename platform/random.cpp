#include "platform/random.h"

#include <chrono>
#include <cstring>
#include <random>

namespace zorven::platform {

namespace detail {

Generator generator{std::random_device{}()};

namespace {
// Two state words side by side (the vector extensions of GCC and Clang: SIMD where the machine
// has it).
using Pair = std::uint64_t __attribute__((vector_size(16)));

constexpr std::uint64_t upper_bits = 0xFFFFFFFF80000000;  // the top 33 bits
constexpr std::uint64_t lower_bits = 0x000000007FFFFFFF;  // the low 31
constexpr std::uint64_t twist_xor = 0xB5026F5AA96619E9;
constexpr int shift = 156;  // the word a word is twisted with lies this far on

Pair load(const std::uint64_t* at) {
    Pair p;
    std::memcpy(&p, at, sizeof p);
    return p;
}

// A word's new value from its own top bits, the next word's low bits, and the word `shift` on.
template <typename W>
W twist(W here, W next, W far) {
    const W y = (here & upper_bits) | (next & lower_bits);
    return far ^ (y >> 1) ^ (-(y & 1) & twist_xor);
}

template <typename W>
W temper(W y) {
    y ^= (y >> 29) & 0x5555555555555555;
    y ^= (y << 17) & 0x71D67FFFEDA60000;
    y ^= (y << 37) & 0xFFF7EEE000000000;
    y ^= y >> 43;
    return y >> 11;
}
}  // namespace

void Generator::reseed(std::uint64_t seed) {
    state_[0] = seed;
    for (int i = 1; i < size; ++i) {
        const std::uint64_t x = state_[i - 1];
        state_[i] = 6364136223846793005 * (x ^ (x >> 62)) + static_cast<std::uint64_t>(i);
    }
    next_ = size;
}

void Generator::refill() {
    std::uint64_t* x = state_;
    // Each word twisted, in the order that reads every word before it is replaced: the first
    // words with the old words `shift` on, the later ones with the new words `shift` back, the
    // last with the new first word; each number of the round tempered as soon as its word is new.
    auto twist_pair = [&](int k, int far) {
        const Pair p = twist(load(x + k), load(x + k + 1), load(x + far));
        std::memcpy(x + k, &p, sizeof p);
        const Pair out = temper(p);
        std::memcpy(out_ + k, &out, sizeof out);
    };
    int k = 0;
    for (; k < size - shift; k += 2) twist_pair(k, k + shift);
    for (; k < size - 2; k += 2) twist_pair(k, k - shift);
    x[size - 2] = twist(x[size - 2], x[size - 1], x[size - 2 - shift]);
    x[size - 1] = twist(x[size - 1], x[0], x[size - 1 - shift]);
    out_[size - 2] = temper(x[size - 2]);
    out_[size - 1] = temper(x[size - 1]);
    next_ = 0;
}

}  // namespace detail

void seed_random(std::uint32_t seed) {
    detail::generator.reseed(seed);
}

void seed_random_from_clock() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    detail::generator.reseed(static_cast<std::uint64_t>(ticks));
}

}  // namespace zorven::platform
