// Cost of one banner: the flags' 10 x 8 cloth pinned to its pole, in a turning wind, stepped in an
// arena; the same scene without the banner gives the rest of the step.
#include "TestArena.h"

#include "phys/Cloth.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace phys;
using namespace phys::testing;

namespace
{
const float DT = 0.015f;

struct Figures
{
    double median, p95;
};

// Microseconds per Simulate over `steps` steps after a settling second.
Figures TimeSteps(bool withBanner, int steps)
{
    Scene scene;
    AddArena(scene, 200, 1);
    for (int g : {0, 2, 5, 7, 8, 9, 11, 12, 13})
        scene.SetGroupCollisionFlag(10, g, false);
    ActorDesc pole;
    pole.shape.type = SHAPE_CAPSULE;
    pole.shape.radius = 0.5f;
    pole.shape.height = 7.0f;
    pole.shape.local.position = Vec3(0, 3.5f, 0);
    pole.pose.position = Vec3(100, 0, 100);
    pole.density = 1;
    pole.kinematic = true;
    pole.group = 10;
    Actor* body = scene.CreateActor(pole);
    Cloth* cloth = nullptr;
    if (withBanner)
    {
        ClothDesc d;
        d.globalPose.position = Vec3(100, 3, 100);
        for (int y = 0; y <= 8; ++y)
            for (int x = 0; x <= 10; ++x)
                d.points.push_back(Vec3(x * 0.5f, y * 0.5f, 0));
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 10; ++x)
            {
                const uint32_t a = y * 11 + x, b = a + 11, c = b + 1, e = a + 1;
                const uint32_t even[6] = {a, b, c, a, c, e}, odd[6] = {a, b, e, e, b, c};
                const uint32_t* cell = (x + y) % 2 == 0 ? even : odd;
                d.indices.insert(d.indices.end(), cell, cell + 6);
            }
        d.thickness = 0.2f;
        d.bendingStiffness = 0.5f;
        d.bending = true;
        d.solverIterations = 2;
        d.damping = 0.02f;
        d.group = 10;
        cloth = scene.CreateCloth(d);
        cloth->AttachToShape(body);
    }
    std::vector<double> times;
    for (int i = 0; i < steps + 67; ++i)
    {
        const float heading = i * DT * 0.7f;
        if (cloth)
            cloth->SetWindAcceleration(Vec3(50 * std::cos(heading), 50, -50 * std::sin(heading)));
        auto t0 = std::chrono::steady_clock::now();
        scene.Simulate(DT);
        auto t1 = std::chrono::steady_clock::now();
        if (i >= 67)
            times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    return Figures{times[times.size() / 2], times[times.size() * 95 / 100]};
}
}

int main()
{
    const int steps = 4000;
    const Figures with = TimeSteps(true, steps), without = TimeSteps(false, steps);
    std::printf("banner 10 x 8 cells (99 particles), 2 solver passes, turning wind, %d steps\n", steps);
    std::printf("step with banner:    median %.1f us, 95th percentile %.1f us\n", with.median, with.p95);
    std::printf("step without banner: median %.1f us, 95th percentile %.1f us\n", without.median, without.p95);
    std::printf("one banner's step:   median %.1f us, 95th percentile %.1f us\n", with.median - without.median,
                with.p95 - without.p95);
    return 0;
}
