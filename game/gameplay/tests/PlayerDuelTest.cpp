// Two scripted players fight a deathmatch duel on a shipped map through the real frame: kill
// messages, scores, each death's presentation, a dropped weapon walked over and taken, the
// respawn 5 s after each death, finite state throughout, nothing left behind, and the same
// transcript again from the same seed.
#include "PlayerTestSupport.h"
#include "PlayerTestWeapon.h"

#include "gameplay/GameMode.h"
#include "world/World.h"

#include <cmath>
#include <map>
#include <sstream>

namespace
{
// Shots of the duel in turn: the damage type and amount each hit deals.
struct SHOT
{
    int type;
    int amount;
};
const SHOT kShots[] = {{DAMAGE_MACHINE_GUN, 15}, {DAMAGE_SHOTGUN, 70},        {DAMAGE_ROCKET_LAUNCHER, 61},
                       {DAMAGE_MACHINE_GUN, 20}, {DAMAGE_ROCKET_LAUNCHER, 60}, {DAMAGE_KATANA, 45},
                       {DAMAGE_SHOCK_RIFLE, 45}, {DAMAGE_MACHINE_GUN, 30},    {DAMAGE_SHOTGUN, 50}};

struct DuelState
{
    int shot = 0;
    int pickups = 0;
    std::map<CPlayer*, CPlayer*> targets;
    std::map<CPlayer*, SHOT> lastHit;
};

// The test weapon with a hit: each shot at a visible target within 100 deals the next hit of
// the table. Lies as a pick-up box when dropped.
class DuelWeapon : public TestWeapon
{
public:
    DuelWeapon(WEAPON_TYPE type, DuelState& duel) : TestWeapon(type, 5, 10, 5), duel(duel)
    {
        fireInterval = 0.3f;
        SetActor(Box(CPhysics::getSingletonPtr(), Ogre::Vector3(0, -50, 0)));
        SetCollisionEnabled(false);
    }
    void PrimaryFire() override
    {
        TestWeapon::PrimaryFire();
        clip = clipSize;   // the duel never waits for a reload
        boost::shared_ptr<CPlayer> shooter = GetOwner();
        CPlayer* target = shooter ? duel.targets[shooter.get()] : nullptr;
        if (!target || target->health <= 0)
            return;
        const Ogre::Vector3 d = target->GetPosition() - shooter->GetPosition();
        if (d.length() > 100 || !shooter->CanSee(target->GetPosition()))
            return;
        const SHOT shot = kShots[duel.shot++ % (sizeof(kShots) / sizeof(kShots[0]))];
        duel.lastHit[target] = shot;
        target->Damage(shot.amount, shot.type, d.normalisedCopy(), shooter.get());
    }
    void Drop() override
    {
        boost::shared_ptr<CPlayer> holder = GetOwner();
        TestWeapon::Drop();
        if (holder)
            SetPosition(holder->GetFeetPosition() + Ogre::Vector3(0, 1, 0));
        SetCollisionEnabled(true);
        dropped = true;
    }
    bool CanBePickedUp() override { return dropped && !GetOwner(); }
    // A dropped gun lies 10 s.
    void Update(float dt) override
    {
        if (!dropped || GetOwner())
            return;
        groundTimeLeft += dt;
        if (groundTimeLeft > 10.0f)
            CGame::getSingleton().RemoveEntity(this);
    }
    // The holder of a gun of this kind walked over a dropped one.
    void AddAmmo(int c, int r) override
    {
        TestWeapon::AddAmmo(c, r);
        ++duel.pickups;
    }
    void PickUp(CPlayer* player) override
    {
        if (dropped)
            ++duel.pickups;
        dropped = false;
        TestWeapon::PickUp(player);
    }
    DuelState& duel;
    bool dropped = false;
};

class PlayerDuelTest : public PlayerGameTest
{
protected:
    // The duel's record: what a player would see in the console, the deaths with their
    // presentation, respawns, pick-ups and the scores.
    std::string Duel(uint32_t seed, int seconds)
    {
        DuelState duel;
        SetWeaponMaker([&duel](int type) { return new DuelWeapon(WEAPON_TYPE(type), duel); });
        game->random.Seed(seed);
        PlayShipped("dm-firstblood", DM);
        Steps(1);   // the item spawners put out their items
        const int actorsBefore = game->physics->GetScene()->GetActorCount();
        std::vector<boost::shared_ptr<CPlayer>> players;
        for (const char* name : {"Ann", "Bob"})
        {
            auto p = boost::static_pointer_cast<CPlayer>(game->AddEntity(new CPlayer()));
            p->SetName(name);
            p->SetTeam(NEUTRAL);
            p->Respawn(nullptr);
            players.push_back(p);
        }
        duel.targets[players[0].get()] = players[1].get();
        duel.targets[players[1].get()] = players[0].get();

        std::ostringstream out;
        std::map<CPlayer*, float> diedAt;
        std::map<CPlayer*, int> blocked;
        int deaths = 0, respawns = 0, pickups = 0;
        const int steps = int(seconds / 0.015f);
        for (int step = 0; step < steps; ++step)
        {
            const float t = Now();
            for (auto& p : players)
            {
                CPlayer* other = duel.targets[p.get()];
                p->ClearInput();
                if (p->health <= 0)
                    continue;
                // Toward a dropped weapon while the other lies dead, else toward the other.
                Ogre::Vector3 goal = other->GetPosition();
                if (other->health <= 0)
                    for (const auto& entry : game->GetEntities())
                        if (auto w = boost::dynamic_pointer_cast<DuelWeapon>(entry.second))
                            if (w->dropped && !w->GetOwner())
                                goal = w->GetPosition();
                const Ogre::Vector3 d = goal - p->GetPosition();
                p->yaw = std::atan2(other->GetPosition().x - p->GetPosition().x,
                                    other->GetPosition().z - p->GetPosition().z);
                if (blocked[p.get()] > 0)
                {
                    // Round an obstacle: sideways for a while.
                    --blocked[p.get()];
                    p->inputFlags |= std::fabs(d.x) > std::fabs(d.z) ? MOVE_DOWN : MOVE_RIGHT;
                }
                else if (d.length() > 25 || other->health <= 0)
                {
                    if (std::fabs(d.x) > 2)
                        p->inputFlags |= d.x > 0 ? MOVE_RIGHT : MOVE_LEFT;
                    if (std::fabs(d.z) > 2)
                        p->inputFlags |= d.z > 0 ? MOVE_DOWN : MOVE_UP;
                    if ((p->collisionFlags & phys::COLLISION_SIDES) && p->velocity.length() < 8)
                        blocked[p.get()] = 40;
                }
                else
                    p->inputFlags |= (step / 40) % 2 ? MOVE_LEFT : MOVE_RIGHT;   // strafe
                if (step % 90 == 45)
                    p->Jump();
                if (other->health > 0 && p->CanSee(other->GetPosition()) &&
                    other->GetPosition().distance(p->GetPosition()) < 100)
                    p->PressFire();
            }
            std::map<CPlayer*, int> healthBefore;
            for (auto& p : players)
                healthBefore[p.get()] = p->health;
            Steps(1);
            for (auto& p : players)
            {
                const bool finite = std::isfinite(p->GetPosition().x + p->GetPosition().y + p->GetPosition().z) &&
                                    std::isfinite(p->velocity.x + p->velocity.y + p->velocity.z) &&
                                    std::isfinite(p->yaw + p->pitch + p->twist + p->moveYaw);
                EXPECT_TRUE(finite) << p->GetName() << " at " << t;
                if (!finite)
                    return out.str();
                if (healthBefore[p.get()] > 0 && p->health <= 0)
                {
                    ++deaths;
                    diedAt[p.get()] = Now();
                    const SHOT hit = duel.lastHit[p.get()];
                    out << Now() << " death " << p->GetName() << " " << hit.type << "/" << hit.amount << " "
                        << Presentation(*p) << "\n";
                    EXPECT_NE(Expected(hit).find(Presentation(*p)), std::string::npos)
                        << hit.type << "/" << hit.amount << " " << Presentation(*p);
                }
                if (healthBefore[p.get()] <= 0 && p->health > 0)
                {
                    ++respawns;
                    EXPECT_NEAR(Now() - diedAt[p.get()], 5.0f, 0.015f + 1e-3f) << p->GetName();
                    out << Now() << " respawn " << p->GetName() << " " << p->GetPosition() << "\n";
                }
            }
            if (duel.pickups > pickups)
            {
                pickups = duel.pickups;
                out << Now() << " pickup\n";
            }
        }
        for (const std::string& line : Console())
            out << line << "\n";
        for (auto& p : players)
            out << p->GetName() << " frags " << p->frags << " deaths " << p->deaths << "\n";
        EXPECT_GE(deaths, 4);
        EXPECT_GE(respawns, 3);
        EXPECT_GE(pickups, 1);
        int kills = 0;
        for (const std::string& line : Console())
            kills += line.find(" killed ") != std::string::npos ? 1 : 0;
        EXPECT_EQ(kills, deaths);
        EXPECT_EQ(players[0]->frags + players[1]->frags, deaths);
        EXPECT_EQ(players[0]->deaths + players[1]->deaths, deaths);

        // Nothing is left once the players leave and their gibs and accessories are gone.
        for (auto& p : players)
            game->RemoveEntity(p.get());
        players.clear();
        duel.targets.clear();
        Steps(400);
        game->RestartRound();   // every item back at its spawner
        for (const char* kind : {"CPlayer", "CGib", "CAccessory"})
            EXPECT_EQ(game->GetEntities().count(kind), 0u) << kind;
        // Weapons are left only at their spawners.
        for (const auto& entry : game->GetEntities())
            if (auto weapon = boost::dynamic_pointer_cast<CWeapon>(entry.second))
            {
                EXPECT_FALSE(weapon->GetLinkedEntity().expired()) << weapon->GetName();
            }
        EXPECT_EQ(game->physics->GetScene()->GetActorCount(), actorsBefore);
        SetWeaponMaker(nullptr);
        return out.str();
    }

    static std::string Presentation(CPlayer& p)
    {
        if (p.GetBodyMode() == BODY_REMOVED)
            return "gibs " + std::to_string(p.GetGibs().size());
        if (p.GetBodyMode() == BODY_RAGDOLL)
            return "ragdoll";
        return p.deathAnimation;
    }
    static std::string Expected(const SHOT& hit)
    {
        switch (hit.type)
        {
        case DAMAGE_KATANA: return "gibs 2";
        case DAMAGE_ROCKET_LAUNCHER: return hit.amount > 60 ? "gibs 6" : "ragdoll";
        default: break;
        }
        return hit.amount <= 40 ? "dieballs|diesideways" : "dieflyback|dieflyforwards";
    }
};
}

TEST_F(PlayerDuelTest, TwoPlayersFightAndTheSameSeedReplays)
{
    const std::string first = Duel(777, 90);
    std::cout << first;
    TearDown();
    SetUp();
    const std::string second = Duel(777, 90);
    EXPECT_EQ(first, second);
}
