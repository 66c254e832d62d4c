// SPDX-License-Identifier: MIT
#pragma once
// The program's one random generator: fractions in [0, 1).

#include <cstdint>

namespace zorven::platform {

namespace detail {

// MT19937-64, the generator std::mt19937_64 is, with the same seeding and the same numbers. A
// refill twists the whole state and tempers every number of the next round at once, four at a
// time where the machine has AVX2 and two otherwise, so that a draw is only a read of the next
// number, inline in its caller.
class Generator {
public:
    static constexpr int size = 312;

    explicit Generator(std::uint64_t seed);
    void reseed(std::uint64_t seed);
    // Whether refills go four words at a time: as wanted, where the machine can. Returns the
    // choice made (for the tests, which check both ways).
    bool twist_by_quads(bool wanted);
    bool twists_by_quads() const { return by_quads_; }
    // The next number's top 53 bits.
    std::uint64_t next53() {
        if (next_ == size) [[unlikely]]
            return first_of_next_round();
        return out_[next_++];
    }

private:
    // The round refilled and its first number drawn; out of line, so that a draw keeps nothing
    // of its caller's across the refill.
    [[gnu::noinline]] std::uint64_t first_of_next_round();
    void refill();

    alignas(16) std::uint64_t state_[size];
    alignas(16) std::uint64_t out_[size];  // this round's numbers, tempered, >> 11
    int next_ = size;
    bool by_quads_;
};

extern Generator generator;

// For the tests: while hidden, the generator takes the machine for one without AVX2, so that the
// choice of path such a machine makes (it would die of an illegal instruction on the other) is
// seen on any machine. It cannot make a machine without AVX2 look as if it had it.
void hide_avx2(bool hidden);

}  // namespace detail

inline double rnd() {
    // 53 random bits scaled into [0, 1); never 1.0, unlike some uniform_real_distribution builds.
    // (Below 2^53 the number converts as a signed one, which needs no test of the top bit.)
    return static_cast<double>(static_cast<std::int64_t>(detail::generator.next53())) * 0x1.0p-53;
}

// rnd() * n, with the same rounding: the 53 bits times n x 2^-53 is the same product, as both
// scalings by 2^-53 are exact. With n known where it is called, a draw is one multiplication.
inline double rnd_times(int n) {
    return static_cast<double>(static_cast<std::int64_t>(detail::generator.next53())) *
           (n * 0x1.0p-53);
}

void seed_random(std::uint32_t seed);
void seed_random_from_clock();

}  // namespace zorven::platform
