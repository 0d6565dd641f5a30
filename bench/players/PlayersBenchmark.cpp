// Players on the dedicated server's set-up: 16 players on ctf-rumble running, jumping, firing
// and dying for 60 simulated seconds through the real frame. Prints the cost of one
// CPlayer::Update (mean, median, 99th percentile; controller moves, animation with posing and
// the rest), heap allocations per player-step, and the cost of replaying 67 inputs (1 s)
// through the three movement steps.
#include "BenchGame.h"
#include "BenchSupport.h"
#include "TestRunDirectory.h"

#include "app/Game.h"
#include "gameplay/GameMode.h"
#include "gameplay/Player.h"
#include "gameplay/Weapon.h"
#include "server/DedicatedGame.h"
#include "world/World.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
// Atomic because the replaced operator new serves the whole program, whichever thread calls it. It
// counts only while countAllocations is set, which BenchPlayer::Update does around the base
// update.
std::atomic<long> allocations{0};
bool countAllocations = false;
}

void* operator new(std::size_t size)
{
    if (countAllocations)
        ++allocations;
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // takes one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Memory from the operator new above comes from malloc, so both forms of delete must hand it to
// free.
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{
using bench::BenchGame;
using bench::Clock;
using bench::Percentile;

// Times every update; the allocations of the item poll's steps are counted apart.
class BenchPlayer : public CPlayer
{
public:
    void Update(float dt) override
    {
        // Decided before the update, from the timer as it stands then. With an interval of 0.5 s,
        // say, 0.49 s elapsed and a step of 0.015 s, the sum is 0.505 and the step counts as a
        // polling one.
        const bool polling = itemPoll.elapsed + dt >= itemPoll.interval;
        const long before = allocations;
        countAllocations = true;
        const Clock::time_point start = Clock::now();
        CPlayer::Update(dt);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Switched off before the bookkeeping below, since a growing times vector allocates too
        // and would be charged to the player.
        countAllocations = false;
        // Steps of a dead player whose body is no longer animated are left out, so they don't pull
        // the mean and the median down.
        if (health > 0 || bodyMode == BODY_ANIMATED)
        {
            times.push_back(seconds);
            (polling ? pollAllocations : steadyAllocations) += allocations - before;
            (polling ? pollSteps : steadySteps) += 1;
        }
    }
    // Static, so all 16 players add to the same figures.
    static std::vector<double> times;
    static long steadyAllocations, pollAllocations, steadySteps, pollSteps;
};
std::vector<double> BenchPlayer::times;
long BenchPlayer::steadyAllocations = 0, BenchPlayer::pollAllocations = 0, BenchPlayer::steadySteps = 0,
     BenchPlayer::pollSteps = 0;

// Fires every 0.3 s; a shot hits the nearest other living player in sight for 25.
class BenchGun : public CWeapon
{
public:
    BenchGun() : CWeapon(MACHINE_GUN)
    {
        clip = clipSize = 30;
        reserve = maxReserve = 60;
        fireInterval = 0.3f;
    }
    // Ammunition never holds a shot back, and PrimaryFire leaves the clip as it is.
    bool CanFire() override { return true; }
    void PrimaryFire() override
    {
        // The shared pointer keeps the shooter alive until the shot is done. A gun without an
        // owner does nothing.
        boost::shared_ptr<CPlayer> shooter = GetOwner();
        if (!shooter)
            return;
        CPlayer* best = nullptr;
        // Starts as the range limit, then shrinks to the distance of the nearest target found so
        // far.
        float bestDistance = 80;
        for (CPlayer* p : CGame::getSingleton().GetPlayers())
        {
            const float d = p->GetPosition().distance(shooter->GetPosition());
            // The sight test comes last, so it runs only for living players nearer than the best
            // one yet.
            if (p != shooter.get() && p->health > 0 && d < bestDistance && shooter->CanSee(p->GetPosition()))
            {
                best = p;
                bestDistance = d;
            }
        }
        if (best)
            best->Damage(25, DAMAGE_MACHINE_GUN, (best->GetPosition() - shooter->GetPosition()).normalisedCopy(),
                         shooter.get());
    }
};

}

int main()
{
    TestRunDirectory dir;
    BenchGame game;
    unsigned long now = 0;
    if (!game.Start(now, 2024))
        return 1;
    // Set before the first player is made and respawned, so that every machine gun they get
    // through the maker is a BenchGun. Other weapon types yield null.
    SetWeaponMaker([](int type) { return type == MACHINE_GUN ? new BenchGun() : nullptr; });
    game.SetGameMode(DM);
    if (!game.world->LoadMap("ctf-rumble", true))
        return 1;
    game.SetGameState(PLAY);
    // Time is simulated: the clock moves 15 ms by hand before each frame, however long the frame
    // really takes.
    now += 15;
    game.Frame();

    std::vector<boost::shared_ptr<CPlayer>> players;
    for (int i = 0; i < 16; ++i)
    {
        auto p = boost::static_pointer_cast<CPlayer>(game.AddEntity(new BenchPlayer()));
        p->SetName("P" + std::to_string(i));
        p->SetTeam(NEUTRAL);
        p->Respawn(nullptr);
        players.push_back(p);
    }
    BenchPlayer::times.clear();
    CPlayer::stepProfile = CPlayer::STEP_PROFILE();
    CPlayer::stepProfile.enabled = true;
    // 4000 steps, so at most 64,000 timed player-steps.
    const int steps = int(60.0f / 0.015f);
    for (int step = 0; step < steps; ++step)
    {
        for (size_t i = 0; i < players.size(); ++i)
        {
            CPlayer& p = *players[i];
            p.ClearInput();
            // Each runs its own pattern of headings, jumps and bursts of fire.
            const int phase = (step + int(i) * 37) / 60;
            // The phase changes every 60 steps (0.9 s), shifted by 37 steps per player. Player 2
            // at step 100 has phase 174 / 60 = 2 and takes entry (2 + 2) % 5 = 4, up and right; as
            // 2 % 3 is not 0, it also fires.
            static const unsigned keys[] = {MOVE_UP, MOVE_RIGHT, MOVE_DOWN | MOVE_LEFT, MOVE_LEFT, MOVE_UP | MOVE_RIGHT};
            p.inputFlags = keys[(phase + i) % 5];
            // 628 steps of 0.01 radians make about one full turn before the heading wraps.
            p.yaw = float(step % 628) * 0.01f + float(i);
            if ((step + i * 11) % 70 == 0)
                p.Jump();
            if ((phase % 3) != 0)
                p.PressFire();
        }
        now += 15;
        game.Frame();
    }
    CPlayer::stepProfile.enabled = false;

    const std::vector<double>& t = BenchPlayer::times;
    double sum = 0;
    for (double x : t)
        sum += x;
    // Seconds per update; an empty list gives 0 instead of a division by zero.
    const double mean = t.empty() ? 0 : sum / t.size();
    int deaths = 0;
    for (auto& p : players)
        deaths += p->deaths;
    std::printf("players: 16 on ctf-rumble, %d player-steps over 60 simulated seconds, %d deaths\n", int(t.size()),
                deaths);
    std::printf("CPlayer::Update: mean %.2f us, median %.2f us, 99th percentile %.2f us\n", mean * 1e6,
                Percentile(t, 0.5) * 1e6, Percentile(t, 0.99) * 1e6);
    // The profile holds sums over all players, so each is divided by the number of timed updates;
    // the rest is what remains of the total.
    std::printf("  controller moves %.2f us, animation with posing %.2f us, the rest %.2f us (means)\n",
                CPlayer::stepProfile.controllerSeconds / t.size() * 1e6,
                CPlayer::stepProfile.animationSeconds / t.size() * 1e6,
                (sum - CPlayer::stepProfile.controllerSeconds - CPlayer::stepProfile.animationSeconds) / t.size() * 1e6);
    std::printf("heap allocations per player-step: %.3f without the item poll, %.2f in item-poll steps\n",
                BenchPlayer::steadySteps ? double(BenchPlayer::steadyAllocations) / BenchPlayer::steadySteps : 0.0,
                BenchPlayer::pollSteps ? double(BenchPlayer::pollAllocations) / BenchPlayer::pollSteps : 0.0);
    // A mean of 5 us would give 0.000005 * 16 * 66.7 * 100, about 0.53 %.
    std::printf("16 players at 66.7 steps/s: %.2f %% of a core\n", mean * 16 * 66.7 * 100);

    // Replay: one living player's 67 remembered inputs through the three steps.
    CPlayer& p = *players[0];
    // The player may have been dead when the run ended, and the replay needs a living one.
    p.Respawn(nullptr);
    struct INPUT
    {
        unsigned flags;
        bool jump;
        float yaw;
    };
    std::vector<INPUT> inputs;
    // 30 inputs to the right, then 37 up and left, with a single jump at input 40; 67 steps of
    // 0.015 s make 1.005 s.
    for (int i = 0; i < 67; ++i)
        inputs.push_back({i < 30 ? unsigned(MOVE_RIGHT) : unsigned(MOVE_UP | MOVE_LEFT), i == 40, 0.3f});
    const Ogre::Vector3 start = p.GetPosition();
    const Ogre::Vector3 startVelocity = p.velocity;
    const int rounds = 200;
    const Clock::time_point begin = Clock::now();
    for (int r = 0; r < rounds; ++r)
    {
        // Every round starts from the same position, velocity and ground contact, so all 200
        // replay the same inputs from the same state.
        p.SetPosition(start);
        p.velocity = startVelocity;
        p.collisionFlags = phys::COLLISION_DOWN;
        p.lastHitGroup = WORLD;
        for (const INPUT& in : inputs)
        {
            p.inputFlags = in.flags;
            p.jumpRequested = in.jump;
            p.yaw = in.yaw;
            // Refilled for each input, so none meets a window run down by those before it.
            p.jumpWindow = 1.0f;
            // Called directly in place of CPlayer::Update, so animation and the item poll stay out
            // of the replay's time.
            p.UpdateVelocity(0.015f);
            p.UpdateJump(0.015f);
            p.MoveController(0.015f);
        }
    }
    const double replay = std::chrono::duration<double>(Clock::now() - begin).count() / rounds;
    std::printf("replaying 67 inputs (1 s): %.3f ms\n", replay * 1e3);
    // Drops these references while the game still exists; p must not be used after this.
    players.clear();
    SetWeaponMaker(nullptr);
    return 0;
}
