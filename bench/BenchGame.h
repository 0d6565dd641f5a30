// The headless game the gameplay benchmarks run: the dedicated server without its hosting.
#pragma once

#include "server/DedicatedGame.h"

#include <cstdint>

namespace bench
{
class BenchGame : public CDedicatedGame
{
public:
    BenchGame() : CDedicatedGame(0) {}
    void PostInitialise() override {}

    // Sets the game up on the injected millisecond clock `now`, runs the first frame and seeds
    // the gameplay random source; false when the set-up fails.
    bool Start(unsigned long& now, uint32_t seed)
    {
        if (!Setup(false))
            return false;
        SetClockSource([&now] { return now; });
        Frame();
        random.Seed(seed);
        return true;
    }
};
}
