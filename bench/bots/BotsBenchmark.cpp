// Bots on the dedicated server's set-up: 16 bots of mixed skills on ctf-rumble (8 against 8 in
// capture the flag, every one for himself in deathmatch) for 10,000 steps through the real frame
// after a warm-up. Prints the whole step (physics, entities and bots, the mode, the bot fill) and
// the bots' own logic (think, aim, path following; not the body's move) per bot and step.
#include "BenchGame.h"
#include "BenchSupport.h"
#include "TestRunDirectory.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerBot.h"
#include "server/DedicatedGame.h"
#include "world/World.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
using bench::BenchGame;
using bench::Clock;
using bench::Percentile;

int Run(int mode)
{
    TestRunDirectory dir;
    BenchGame game;
    unsigned long now = 0;
    if (!game.Start(now, 4242))
        return 1;
    game.dmFragLimit = 0;
    game.tdmFragLimit = 0;
    game.captureLimit = 0;
    game.timeLimit = 0;
    game.SetGameMode(mode);
    if (!game.world->LoadMap("ctf-rumble", true))
        return 1;
    game.SetGameState(PLAY);
    now += 15;
    game.Frame();
    const int skills[] = {SKILL_EASY, SKILL_MEDIUM, SKILL_HARD, SKILL_INSTANT};
    for (int i = 0; i < 16; ++i)
        game.AddBot(mode == DM ? NEUTRAL : (i % 2 ? BLUE : RED), skills[(i / 2) % 4]);

    for (int step = 0; step < 2000; ++step)   // warm-up: 30 s
    {
        now += 15;
        game.Frame();
    }
    const int steps = 10000;
    std::vector<double> times;
    times.reserve(steps);
    CPlayerBot::logicProfile = CPlayerBot::LOGIC_PROFILE();
    CPlayerBot::logicProfile.enabled = true;
    for (int step = 0; step < steps; ++step)
    {
        now += 15;
        const Clock::time_point start = Clock::now();
        game.Frame();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    CPlayerBot::logicProfile.enabled = false;
    double sum = 0;
    for (double t : times)
        sum += t;
    int kills = 0;
    for (const auto& bot : game.GetBots())
        kills += bot->deaths;
    const double mean = sum / steps;
    std::printf("%s, 16 bots on ctf-rumble, %d steps after a 30 s warm-up, %d deaths\n", mode == CTF ? "capture the flag" : "deathmatch",
                steps, kills);
    std::printf("  whole step: median %.3f ms, 99th percentile %.3f ms, maximum %.3f ms, mean %.3f ms\n",
                Percentile(times, 0.5) * 1e3, Percentile(times, 0.99) * 1e3, Percentile(times, 1.0) * 1e3, mean * 1e3);
    std::printf("  share of one core at 66.7 steps/s: %.1f %% (%.2f ms of CPU per bot-second)\n", mean * 66.7 * 100,
                mean * 66.7 / 16 * 1e3);
    const CPlayerBot::LOGIC_PROFILE& p = CPlayerBot::logicProfile;
    const double botSteps = double(steps) * 16;
    std::printf("  bot logic per bot and step: %.2f us (think %.2f, aim %.2f, path following %.2f); %.0f thinks, %.0f searches\n",
                (p.thinkSeconds + p.aimSeconds + p.followSeconds) / botSteps * 1e6, p.thinkSeconds / botSteps * 1e6,
                p.aimSeconds / botSteps * 1e6, p.followSeconds / botSteps * 1e6, double(p.thinks), double(p.searches));
    return 0;
}
}

int main()
{
    const int ctf = Run(CTF);
    const int dm = Run(DM);
    return ctf != 0 ? ctf : dm;
}
