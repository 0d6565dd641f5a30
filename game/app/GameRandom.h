// The gameplay random source: one seedable generator that every gameplay draw uses, so a match
// replays exactly from its seed. Same sequence on every platform (no library distributions).
#pragma once

#include <cstdint>

class GameRandom
{
public:
    explicit GameRandom(uint32_t seed = 1) { Seed(seed); }

    void Seed(uint32_t seed);
    uint32_t GetSeed() const { return seed; }
    // Next 32 random bits (xorshift-multiply on 64 bits of state).
    uint32_t Next();
    // Uniform in [0, 1).
    float Unit();
    // Uniform in [low, high); low when the range is empty.
    float Range(float low, float high);
    // Uniform integer in [0, count); 0 when count < 1.
    int Index(int count);

    // A uniform random bit generator for the standard algorithms (std::shuffle).
    typedef uint32_t result_type;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xFFFFFFFFu; }
    result_type operator()() { return Next(); }

private:
    uint32_t seed = 1;
    uint64_t state = 1;
};
