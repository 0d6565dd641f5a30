// The headless game the gameplay benchmarks run: the dedicated server without its hosting.
#pragma once

#include "server/DedicatedGame.h"

namespace bench
{
class BenchGame : public CDedicatedGame
{
public:
    BenchGame() : CDedicatedGame(0) {}
    void PostInitialise() override {}
};
}
