/*
 * Draws take their bits from Next, and an empty range or count returns without advancing the
 * state.
 */
#include "app/GameRandom.h"

void GameRandom::Seed(uint32_t value)
{
    seed = value;
    // Spread the seed over the state; never zero.
    state = (uint64_t(value) << 32 | value) ^ 0x9E3779B97F4A7C15ull;
    if (state == 0)
        state = 1;
}

uint32_t GameRandom::Next()
{
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return uint32_t((state * 0x2545F4914F6CDD1Dull) >> 32);
}

float GameRandom::Unit()
{
    // 24 bits fit a float exactly, so the result stays below 1.
    return float(Next() >> 8) * (1.0f / 16777216.0f);
}

float GameRandom::Range(float low, float high)
{
    if (!(high > low))
        return low;
    const float value = low + (high - low) * Unit();
    // Rounding can lift the sum to high itself.
    return value < high ? value : low;
}

int GameRandom::Index(int count)
{
    if (count < 1)
        return 0;
    // Scales by multiplication: 0x80000000 with count 10 gives 5.
    return int((uint64_t(Next()) * uint64_t(count)) >> 32);
}
