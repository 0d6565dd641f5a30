// Cost of one physics step with 16 walking controllers and 30 loose bodies on a 32 x 32 arena,
// and of 1,000 closest-ray casts through it.
#include "TestArena.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace phys;
using namespace phys::testing;

namespace
{
const float DT = 0.015f;
const float SQUARE = 10.0f;
const int GRID = 32;
// Bits 1, 2 and 4, so the value is 22. Bit 4 matches the group number that main gives the
// controllers.
const uint32_t WALK_GROUPS = (1u << 1) | (1u << 2) | (1u << 4);

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}
}

int main()
{
    Scene scene;
    const float size = GRID * SQUARE;
    AddArena(scene, size, 1);
    // One block collider on every fifth square: walls, steps and boxes as maps have them.
    int blocks = 0;
    // The test holds just where x and z leave the same remainder when divided by 5, so the blocks
    // run in diagonals, 206 in all, alike in every run.
    for (int x = 0; x < GRID; ++x)
        for (int z = 0; z < GRID; ++z)
            if ((x * 7 + z * 3) % 5 == 0)
            {
                // Heights cycle through 2.5, 5, 7.5 and 10: square (1, 1) passes the test with 7 +
                // 3 = 10 and gets (1 + 2) * 2.5 = 7.5.
                float h = float(1 + (x + z) % 4) * 2.5f;
                AddBox(scene, Vec3(x * SQUARE, 0, z * SQUARE), Vec3((x + 1) * SQUARE, h, (z + 1) * SQUARE), 1);
                ++blocks;
            }
    std::vector<Walker> walkers(16);
    for (int i = 0; i < 16; ++i)
    {
        ControllerDesc d;
        // Two rows of eight, starting at height 30, clear of the tallest block at 10.
        d.position = Vec3(15.0f + 20.0f * (i % 8), 30, 15.0f + 150.0f * (i / 8));
        d.group = 4;
        walkers[i].controller = scene.CreateController(d);
    }
    for (int i = 0; i < 30; ++i)
    {
        Vec3 at(20.0f + 9.0f * i, 40, 100.0f + 3.0f * (i % 5));
        if (i % 2)
            AddDynamicSphere(scene, at, 0.5f, 8)->SetLinearVelocity(Vec3(20, 0, float(i % 7) * 5));
        else
            AddDynamicBox(scene, at, Vec3(1, 0.5f, 1.5f), 11);
    }

    auto frame = [&](int step) {
        for (size_t i = 0; i < walkers.size(); ++i)
        {
            // Walkers turn at 0.002, 0.004 or 0.006 radians a step, each from its own heading,
            // while the speed stays 22. Walker 4 at step 100 faces 0.2 * 2 + 4 = 4.4 radians.
            float angle = 0.002f * step * (1 + int(i) % 3) + float(i);
            walkers[i].Step(22 * std::sin(angle), 22 * std::cos(angle), DT, WALK_GROUPS);
        }
        scene.Simulate(DT);
    };
    for (int step = 0; step < 200; ++step)  // settle
        frame(step);

    const int steps = 2000;
    double moves = 0, simulate = 0;
    // Repeats the body of frame so that a clock reading fits between the moves and Simulate.
    // Change both together, or the settling steps run a different load from the measured ones.
    for (int step = 0; step < steps; ++step)
    {
        auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < walkers.size(); ++i)
        {
            float angle = 0.002f * step * (1 + int(i) % 3) + float(i);
            walkers[i].Step(22 * std::sin(angle), 22 * std::cos(angle), DT, WALK_GROUPS);
        }
        auto t1 = std::chrono::steady_clock::now();
        scene.Simulate(DT);
        auto t2 = std::chrono::steady_clock::now();
        moves += Seconds(t1 - t0);
        simulate += Seconds(t2 - t1);
    }

    const int rays = 1000;
    int hits = 0;
    auto r0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rays; ++i)
    {
        float a = 0.37f * i;
        Vec3 origin(size * 0.5f, 4, size * 0.5f);
        // Not unit length: the slope runs from level to -0.2 in five steps, which makes the vector
        // up to about 1.02 long.
        Vec3 dir(std::sin(a), -0.05f * float(i % 5), std::cos(a));
        RaycastHit hit;
        if (scene.RaycastClosestShape(origin, dir, ALL_SHAPES, hit, (1u << 1) | (1u << 3) | (1u << 4), 1e5f))
            ++hits;
    }
    // Covers all 1,000 casts, so the milliseconds printed below also read as microseconds per
    // cast.
    double rayTime = Seconds(std::chrono::steady_clock::now() - r0);

    std::printf("arena %d x %d squares, %d block colliders, 16 controllers, 30 dynamic bodies\n", GRID, GRID, blocks);
    std::printf("one step: %.3f ms (controller moves %.3f ms + simulate %.3f ms), mean of %d steps\n",
                (moves + simulate) * 1000 / steps, moves * 1000 / steps, simulate * 1000 / steps, steps);
    std::printf("1000 closest ray casts: %.3f ms (%d hits)\n", rayTime * 1000, hits);
    return 0;
}
