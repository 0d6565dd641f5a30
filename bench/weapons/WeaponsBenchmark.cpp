// Weapons on the dedicated server's set-up: 16 players on ctf-rumble (the largest map) and 100
// projectiles in flight. Prints medians and 95th percentiles of a rewound machine-gun shot on the
// server path (rewinding 16 hit boxes and 100 hit spheres, the zero-length step, the ray with its
// damage, each part apart), a shotgun shot, a local shot, a history lookup, the added cost of the
// projectiles per physics step, and 16 katanas sweeping at once.
#include "BenchGame.h"
#include "BenchSupport.h"
#include "TestRunDirectory.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/Projectile.h"
#include "gameplay/WeaponKinds.h"
#include "network/Network.h"
#include "server/DedicatedGame.h"
#include "world/World.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using bench::BenchGame;
using bench::Clock;
using bench::Percentile;

// A rocket that only bounces: it flies for the whole benchmark.
class BouncingRocket : public CRocketProjectile
{
public:
    BouncingRocket() : CRocketProjectile(1e9f, 1.0f, boost::weak_ptr<CPlayer>()) {}
    void OnContact(const Ogre::Vector3& point, const Ogre::Vector3& normal, CEntity* other,
                   const Ogre::Vector3& velocityBefore) override
    {
        CProjectile::OnContact(point, normal, other, velocityBefore);
    }
};

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Print(const char* what, const std::vector<double>& t, double scale, const char* unit)
{
    std::printf("%s: median %.2f %s, 95th percentile %.2f %s\n", what, Percentile(t, 0.5) * scale, unit,
                Percentile(t, 0.95) * scale, unit);
}
}

int main()
{
    TestRunDirectory dir;
    BenchGame game;
    unsigned long now = 0;
    if (!game.Start(now, 2024))
        return 1;
    game.network->SetRole(ROLE_SERVER);
    game.SetGameMode(DM);
    if (!game.world->LoadMap("ctf-rumble", true))
        return 1;
    game.SetGameState(PLAY);
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i)
        {
            now += 15;
            game.Frame();
        }
    };
    step(1);

    std::vector<boost::shared_ptr<CPlayer>> players;
    for (int i = 0; i < 16; ++i)
    {
        auto p = boost::static_pointer_cast<CPlayer>(game.AddEntity(new CPlayer()));
        p->SetName("P" + std::to_string(i));
        p->SetTeam(NEUTRAL);
        p->Respawn(nullptr);
        p->SetGodMode(true);
        players.push_back(p);
    }
    step(70);

    // The same scene without projectiles, then with 100 in flight.
    std::vector<double> without, with;
    for (int i = 0; i < 600; ++i)
    {
        const Clock::time_point start = Clock::now();
        step(1);
        without.push_back(Seconds(start));
    }
    std::vector<boost::shared_ptr<CProjectile>> projectiles;
    for (int i = 0; i < 100; ++i)
    {
        CSquare* square = game.world->GetRandomWalkableSquare();
        if (!square)
            break;
        auto* rocket = new BouncingRocket();
        rocket->SetPosition(square->GetSurfacePoint() + Ogre::Vector3(0, 6 + float(i % 5), 0));
        const float a = game.random.Range(0, Ogre::Math::TWO_PI);
        rocket->SetLinearVelocity(Ogre::Vector3(30 * std::cos(a), 0, 30 * std::sin(a)));
        rocket->GetActor()->SetGravityEnabled(false);
        projectiles.push_back(boost::static_pointer_cast<CProjectile>(game.AddEntity(rocket)));
    }
    step(70);   // every history full
    for (int i = 0; i < 600; ++i)
    {
        const Clock::time_point start = Clock::now();
        step(1);
        with.push_back(Seconds(start));
    }

    // A rewound machine-gun shot on the server path, in its parts.
    std::vector<double> rewind, refresh, shot, whole;
    CPlayer& shooter = *players[0];
    WeaponPtr gun = shooter.GetWeapon(MACHINE_GUN);
    const int milliseconds = 50 + 50 + 15;   // a ping, the interpolation delay, the step
    for (int i = 0; i < 2000; ++i)
    {
        shooter.yaw = game.random.Range(0, Ogre::Math::TWO_PI);
        shooter.pitch = game.random.Range(-0.2f, 0.1f);
        gun->SetClip(30);
        const Clock::time_point start = Clock::now();
        for (auto& p : players)
            if (p.get() != &shooter)
                p->RewindHitBox(milliseconds);
        for (auto& q : projectiles)
            q->RewindHitShape(milliseconds);
        const double rewound = Seconds(start);
        const Clock::time_point refreshStart = Clock::now();
        game.physics->Simulate(0);
        const double refreshed = Seconds(refreshStart);
        const Clock::time_point shotStart = Clock::now();
        gun->PrimaryFire();
        const double fired = Seconds(shotStart);
        whole.push_back(Seconds(start));
        rewind.push_back(rewound);
        refresh.push_back(refreshed);
        shot.push_back(fired);
        if (i % 50 == 0)
            step(1);
    }

    // A shotgun shot on the server path and a machine-gun shot in a local game.
    std::vector<double> shotgunTimes, localTimes;
    WeaponPtr shotgun = CreateWeapon(SHOTGUN);
    shooter.GiveWeapon(shotgun);
    for (int i = 0; i < 1000; ++i)
    {
        shooter.yaw = game.random.Range(0, Ogre::Math::TWO_PI);
        shotgun->SetClip(8);
        const Clock::time_point start = Clock::now();
        shotgun->PrimaryFire();
        shotgunTimes.push_back(Seconds(start));
    }
    game.network->SetRole(ROLE_NONE);
    for (int i = 0; i < 2000; ++i)
    {
        shooter.yaw = game.random.Range(0, Ogre::Math::TWO_PI);
        gun->SetClip(30);
        const Clock::time_point start = Clock::now();
        gun->PrimaryFire();
        localTimes.push_back(Seconds(start));
    }
    game.network->SetRole(ROLE_SERVER);

    // A history lookup, in batches of 1000.
    std::vector<double> lookups;
    volatile float sink = 0;
    for (int batch = 0; batch < 200; ++batch)
    {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < 1000; ++i)
            sink = sink + projectiles[size_t(i) % projectiles.size()]->GetRewoundPosition(1 + (i * 7) % 1000).x;
        lookups.push_back(Seconds(start) / 1000);
    }

    // 16 katanas swinging at once: the sweeps of a step.
    std::vector<double> sweeps;
    std::vector<boost::shared_ptr<CKatana>> katanas;
    for (auto& p : players)
    {
        p->SelectWeapon(KATANA, false);
        katanas.push_back(boost::dynamic_pointer_cast<CKatana>(p->GetWeapon(KATANA)));
    }
    step(10);
    for (int swing = 0; swing < 40; ++swing)
    {
        for (auto& k : katanas)
            k->PrimaryFire();
        for (int s = 0; s < 14; ++s)
        {
            // One sample, and its sweep, per katana.
            const Clock::time_point start = Clock::now();
            for (auto& k : katanas)
                if (k->IsSwinging())
                    k->Update(0.01f);
            sweeps.push_back(Seconds(start));
            step(1);
        }
        step(60);
    }

    std::printf("weapons: 16 players on ctf-rumble, %d projectiles in flight, server path\n", int(projectiles.size()));
    Print("rewound machine-gun shot", whole, 1e6, "us");
    Print("  rewind of 15 hit boxes and the hit spheres", rewind, 1e6, "us");
    Print("  zero-length step", refresh, 1e6, "us");
    Print("  ray and damage", shot, 1e6, "us");
    std::printf("  16 players firing dual guns (213 shots/s): %.2f %% of a core\n",
                Percentile(whole, 0.5) * 213 * 100);
    Print("shotgun shot (server path)", shotgunTimes, 1e6, "us");
    Print("local machine-gun shot", localTimes, 1e6, "us");
    Print("history lookup", lookups, 1e9, "ns");
    Print("frame step without projectiles", without, 1e3, "ms");
    Print("frame step with 100 projectiles", with, 1e3, "ms");
    std::printf("  added by 100 projectiles per step: median %.3f ms (%.2f us per projectile-step)\n",
                (Percentile(with, 0.5) - Percentile(without, 0.5)) * 1e3,
                (Percentile(with, 0.5) - Percentile(without, 0.5)) * 1e6 / 100);
    Print("16 katana sweeps in a step", sweeps, 1e6, "us");
    (void)sink;
    return 0;
}
