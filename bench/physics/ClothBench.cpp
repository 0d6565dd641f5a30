// Cost of one banner: the flags' 10 x 8 cloth pinned to its pole, in a turning wind, stepped in an
// arena; the same scene without the banner gives the rest of the step.
#include "TestArena.h"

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
    KeepBannersApart(scene);
    Actor* pole = AddPole(scene, Vec3(100, 0, 100));
    Cloth* cloth = nullptr;
    if (withBanner)
    {
        cloth = scene.CreateCloth(BannerDesc(Vec3(100, 3, 100)));
        cloth->AttachToShape(pole);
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
