// SPDX-License-Identifier: MIT
#include "platform/random.h"

#include <chrono>
#include <cstring>
#include <random>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorven::platform {

namespace detail {

Generator generator{std::random_device{}()};

namespace {
// Two or four state words side by side (the vector extensions of GCC and Clang: SIMD where the
// machine has it).
using Pair = std::uint64_t __attribute__((vector_size(16)));
#if defined(__x86_64__)
using Quad = std::uint64_t __attribute__((vector_size(32)));
#endif
// GCC and Clang warn that a function taking a Quad by value has another calling convention with
// AVX than without; the functions below are always inlined, so there is no call to agree on.
#pragma GCC diagnostic ignored "-Wpsabi"

constexpr std::uint64_t upper_bits = 0xFFFFFFFF80000000;  // the top 33 bits
constexpr std::uint64_t lower_bits = 0x000000007FFFFFFF;  // the low 31
constexpr std::uint64_t twist_xor = 0xB5026F5AA96619E9;
constexpr int size = Generator::size;
constexpr int shift = 156;  // the word a word is twisted with lies this far on

template <typename W>
[[gnu::always_inline]] inline W load(const std::uint64_t* at) {
    W w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

template <typename W>
[[gnu::always_inline]] inline void store(std::uint64_t* at, const W& w) {
    std::memcpy(at, &w, sizeof w);
}

// A word's new value from its own top bits, the next word's low bits, and the word `shift` on.
template <typename W>
[[gnu::always_inline]] inline W twist(const W& here, const W& next, const W& far) {
    const W y = (here & upper_bits) | (next & lower_bits);
    return far ^ (y >> 1) ^ (-(y & 1) & twist_xor);
}

template <typename W>
[[gnu::always_inline]] inline W temper(const W& word) {
    W y = word;
    y ^= (y >> 29) & 0x5555555555555555;
    y ^= (y << 17) & 0x71D67FFFEDA60000;
    y ^= (y << 37) & 0xFFF7EEE000000000;
    y ^= y >> 43;
    return y >> 11;
}

// The words from k on, as many as W has lanes, twisted with the words from `far` on, and their
// numbers tempered.
template <typename W>
[[gnu::always_inline]] inline void twist_lanes(std::uint64_t* x, std::uint64_t* out, int k,
                                               int far) {
    const W w = twist(load<W>(x + k), load<W>(x + k + 1), load<W>(x + far));
    store(x + k, w);
    store(out + k, temper(w));
}

// One round: each word twisted, in the order that reads every word before it is replaced: the
// first words with the old words `shift` on, the later ones with the new words `shift` back, the
// last with the new first word; each number of the round tempered as soon as its word is new.
// The words go W at a time as far as that order allows, the last few one at a time.
template <typename W>
[[gnu::always_inline]] inline void twist_round(std::uint64_t* x, std::uint64_t* out) {
    constexpr int lanes = sizeof(W) / sizeof(std::uint64_t);
    static_assert(shift % lanes == 0);
    int k = 0;
    for (; k < size - shift; k += lanes) twist_lanes<W>(x, out, k, k + shift);
    for (; k + lanes < size; k += lanes) twist_lanes<W>(x, out, k, k - shift);
    for (; k < size; ++k) {
        x[k] = twist(x[k], x[(k + 1) % size], x[k - shift]);
        out[k] = temper(x[k]);
    }
}

#if defined(__SSE2__)
// Two words at a time with SSE2, which every x86-64 machine has, written out for its
// two-operand instructions: the top bits taken as next ^ ((here ^ next) & upper), and the low
// bit of y (the next word's) spread over its word through 32-bit shifts, as SSE2 has no 64-bit
// arithmetic shift. The word here and the word `shift` away are aligned (k and `shift` even).
[[gnu::always_inline]] inline __m128i temper_pair(__m128i y) {
    y = _mm_xor_si128(y, _mm_and_si128(_mm_srli_epi64(y, 29), _mm_set1_epi64x(0x5555555555555555)));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi64(y, 17), _mm_set1_epi64x(0x71D67FFFEDA60000)));
    y = _mm_xor_si128(y,
                      _mm_and_si128(_mm_slli_epi64(y, 37),
                                    _mm_set1_epi64x(static_cast<long long>(0xFFF7EEE000000000))));
    y = _mm_xor_si128(y, _mm_srli_epi64(y, 43));
    return _mm_srli_epi64(y, 11);
}

[[gnu::always_inline]] inline void twist_pair(std::uint64_t* x, std::uint64_t* out, int k,
                                              int far) {
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + k + 1));
    const __m128i here = _mm_load_si128(reinterpret_cast<const __m128i*>(x + k));
    const __m128i y =
        _mm_xor_si128(next, _mm_and_si128(_mm_xor_si128(here, next),
                                          _mm_set1_epi64x(static_cast<long long>(upper_bits))));
    // Lane by lane all ones where the low bit is set: the low half copied into the high half,
    // its bit 0 moved to the top and spread down.
    const __m128i odd =
        _mm_srai_epi32(_mm_slli_epi32(_mm_shuffle_epi32(next, _MM_SHUFFLE(2, 2, 0, 0)), 31), 31);
    const __m128i w =
        _mm_xor_si128(_mm_xor_si128(_mm_srli_epi64(y, 1),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(x + far))),
                      _mm_and_si128(odd, _mm_set1_epi64x(static_cast<long long>(twist_xor))));
    _mm_store_si128(reinterpret_cast<__m128i*>(x + k), w);
    _mm_store_si128(reinterpret_cast<__m128i*>(out + k), temper_pair(w));
}

void twist_round_by_pairs(std::uint64_t* x, std::uint64_t* out) {
    int k = 0;
    for (; k < size - shift; k += 2) twist_pair(x, out, k, k + shift);
    for (; k + 2 < size; k += 2) twist_pair(x, out, k, k - shift);
    for (; k < size; ++k) {
        x[k] = twist(x[k], x[(k + 1) % size], x[k - shift]);
        out[k] = temper(x[k]);
    }
}
#else
void twist_round_by_pairs(std::uint64_t* x, std::uint64_t* out) {
    twist_round<Pair>(x, out);
}
#endif

bool avx2_hidden = false;

#if defined(__x86_64__)
// Four words at a time on a machine with AVX2, which most have: a round in half the
// instructions, the same numbers.
[[gnu::target("avx2")]] void twist_round_by_quads(std::uint64_t* x, std::uint64_t* out) {
    twist_round<Quad>(x, out);
}

bool machine_has_quads() {
    if (avx2_hidden) return false;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#else
void twist_round_by_quads(std::uint64_t* x, std::uint64_t* out) {
    twist_round<Pair>(x, out);
}

bool machine_has_quads() {
    return false;
}
#endif
}  // namespace

Generator::Generator(std::uint64_t seed) : by_quads_(machine_has_quads()) {
    reseed(seed);
}

bool Generator::twist_by_quads(bool wanted) {
    by_quads_ = wanted && machine_has_quads();
    return by_quads_;
}

void hide_avx2(bool hidden) {
    avx2_hidden = hidden;
}

void Generator::reseed(std::uint64_t seed) {
    state_[0] = seed;
    for (int i = 1; i < size; ++i) {
        const std::uint64_t x = state_[i - 1];
        state_[i] = 6364136223846793005 * (x ^ (x >> 62)) + static_cast<std::uint64_t>(i);
    }
    next_ = size;
}

std::uint64_t Generator::first_of_next_round() {
    refill();
    return out_[next_++];
}

void Generator::refill() {
    if (by_quads_) {
        twist_round_by_quads(state_, out_);
    } else {
        twist_round_by_pairs(state_, out_);
    }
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
