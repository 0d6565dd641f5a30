// Two scripted players fight a deathmatch duel on a shipped map through the real frame: kill
// messages, scores, each death's presentation, a dropped weapon walked over and taken, the
// respawn 5 s after each death, finite state throughout, nothing left behind, and the same
// transcript again from the same seed.
#include "PlayerTestSupport.h"
#include "PlayerTestWeapon.h"
#include "ScriptedFighter.h"

#include "gameplay/GameMode.h"
#include "gameplay/Weapon.h"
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
};

// A duellist: remembers the last hit it took, counts its katana swings and the dropped weapons
// it walks over and takes, as the touch poll offers them.
class DuelPlayer : public CPlayer
{
public:
    bool Damage(int amount, int type, const Ogre::Vector3& direction, CPlayer* attacker) override
    {
        lastHit = {type, amount};
        return CPlayer::Damage(amount, type, direction, attacker);
    }
    void OnTouchWeapon(const WeaponPtr& weapon) override
    {
        if (weapon && weapon->GetLinkedEntity().expired() && WantsWeapon(weapon))
            ++pickups;
        CPlayer::OnTouchWeapon(weapon);
    }
    void PrimaryFire() override
    {
        swings += currentWeapon == KATANA ? 1 : 0;
        CPlayer::PrimaryFire();
    }
    SHOT lastHit{0, 0};
    int pickups = 0;
    int swings = 0;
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
        CPlayer* target = shooter ? Opponent(shooter.get()) : nullptr;
        if (!target || target->health <= 0)
            return;
        const Ogre::Vector3 d = target->GetPosition() - shooter->GetPosition();
        if (d.length() > 100 || !shooter->CanSee(target->GetPosition()))
            return;
        const SHOT shot = kShots[duel.shot++ % (sizeof(kShots) / sizeof(kShots[0]))];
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
    void PickUp(CPlayer* player) override
    {
        dropped = false;
        TestWeapon::PickUp(player);
    }
    // The other player of the duel.
    static CPlayer* Opponent(CPlayer* player)
    {
        for (CPlayer* other : CGame::getSingleton().GetPlayers())
            if (other != player)
                return other;
        return nullptr;
    }
    DuelState& duel;
    bool dropped = false;
};

class PlayerDuelTest : public PlayerGameTest
{
protected:
    // The duel's record: what a player would see in the console, the deaths with their
    // presentation, respawns, pick-ups and the scores. With `realWeapons` the players hold
    // what a respawn gives (katana and machine gun), fire the gun from afar and swing the
    // katana up close; otherwise they hold the test weapon with its table of hits.
    std::string Duel(uint32_t seed, int seconds, bool realWeapons)
    {
        DuelState duel;
        if (!realWeapons)
            SetWeaponMaker([&duel](int type) { return new DuelWeapon(WEAPON_TYPE(type), duel); });
        game->random.Seed(seed);
        PlayShipped("dm-firstblood", DM);
        Steps(1);   // the item spawners put out their items
        const int actorsBefore = game->physics->GetScene()->GetActorCount();
        std::vector<boost::shared_ptr<DuelPlayer>> players;
        std::vector<ScriptedFighter> fighters;
        for (const char* name : {"Ann", "Bob"})
        {
            auto p = boost::static_pointer_cast<DuelPlayer>(game->AddEntity(new DuelPlayer()));
            p->SetName(name);
            p->SetTeam(NEUTRAL);
            p->Respawn(nullptr);
            players.push_back(p);
            fighters.emplace_back(p);
        }

        std::ostringstream out;
        std::map<CPlayer*, float> diedAt;
        int deaths = 0, respawns = 0, pickups = 0;
        const int steps = int(seconds / 0.015f);
        for (int step = 0; step < steps; ++step)
        {
            const float t = Now();
            for (size_t i = 0; i < players.size(); ++i)
            {
                CPlayer& p = *players[i];
                CPlayer& other = *players[1 - i];
                ScriptedFighter& fighter = fighters[i];
                p.ClearInput();
                if (p.health <= 0)
                    continue;
                // Toward a dropped weapon while the other lies dead, else toward the other.
                Ogre::Vector3 goal = other.GetPosition();
                if (other.health <= 0)
                    if (WeaponPtr dropped = DroppedWeapon(p, realWeapons))
                        goal = dropped->GetPosition();
                fighter.Face(other.GetPosition(), realWeapons);
                const float distance = other.GetPosition().distance(p.GetPosition());
                const bool close = realWeapons && other.health > 0 && distance < 12;
                if (close)
                {
                    // Up close the katana: step in and swing.
                    fighter.Hold(KATANA);
                    if (distance > 6)
                        p.inputFlags |= MOVE_UP;
                }
                else
                {
                    if (realWeapons)
                        fighter.Hold(MACHINE_GUN);
                    if (distance > 25 || other.health <= 0)
                        fighter.WalkToward(goal);
                    else
                        fighter.Strafe(step);
                    if (step % 90 == 45)
                        p.Jump();
                }
                if (other.health > 0 && p.CanSee(other.GetPosition()) && distance < 100)
                    p.PressFire();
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
                    const SHOT hit = p->lastHit;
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
                    if (realWeapons)
                    {
                        // The respawn's loadout: katana and machine gun, the gun in hand.
                        std::vector<int> held;
                        for (int slot = 1; slot < WEAPON_SLOTS; ++slot)
                            if (p->GetWeapon(slot))
                                held.push_back(slot);
                        EXPECT_EQ(held, (std::vector<int>{KATANA, MACHINE_GUN})) << p->GetName();
                        EXPECT_EQ(p->currentWeapon, MACHINE_GUN) << p->GetName();
                        EXPECT_FALSE(p->GetWeapon(MACHINE_GUN) && p->GetWeapon(MACHINE_GUN)->IsDual());
                    }
                }
            }
            const int taken = players[0]->pickups + players[1]->pickups;
            if (taken > pickups)
            {
                pickups = taken;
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
        int kills = 0, gunKills = 0, katanaKills = 0;
        for (const std::string& line : Console())
        {
            kills += line.find(" killed ") != std::string::npos ? 1 : 0;
            gunKills += line.find(" with Machine Gun") != std::string::npos ? 1 : 0;
            katanaKills += line.find(" with Katana") != std::string::npos ? 1 : 0;
        }
        if (realWeapons)
        {
            EXPECT_GT(players[0]->swings + players[1]->swings, 0);
            EXPECT_GT(gunKills, 0);
            EXPECT_GT(katanaKills, 0);
        }
        EXPECT_EQ(kills, deaths);
        EXPECT_EQ(players[0]->frags + players[1]->frags, deaths);
        EXPECT_EQ(players[0]->deaths + players[1]->deaths, deaths);

        // Nothing is left once the players leave and their gibs and accessories are gone.
        for (auto& p : players)
            game->RemoveEntity(p.get());
        fighters.clear();
        players.clear();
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

    // The nearest weapon lying loose (not at a spawner) that the player would take.
    WeaponPtr DroppedWeapon(CPlayer& p, bool realWeapons)
    {
        WeaponPtr nearest;
        for (const auto& entry : game->GetEntities())
            if (WeaponPtr w = boost::dynamic_pointer_cast<CWeapon>(entry.second))
                if (!w->GetOwner() && w->GetLinkedEntity().expired() &&
                    (realWeapons ? w->GetType() != KATANA : w->CanBePickedUp()) &&
                    (!nearest || w->GetPosition().distance(p.GetPosition()) <
                                     nearest->GetPosition().distance(p.GetPosition())))
                    nearest = w;
        return nearest;
    }

    // The duel in a fresh game, then again in another from the same seed: the same transcript.
    void DuelTwiceAlike(uint32_t seed, bool realWeapons)
    {
        const std::string first = Duel(seed, 90, realWeapons);
        std::cout << first;
        TearDown();
        SetUp();
        EXPECT_EQ(Duel(seed, 90, realWeapons), first);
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
    DuelTwiceAlike(777, false);
}

// The same duel with the weapons a respawn gives: the machine gun from afar, the katana up
// close, a dropped gun taken by walking over it, and the same transcript from the same seed.
TEST_F(PlayerDuelTest, TheMachineGunAndTheKatanaDecideADuelThatReplays)
{
    DuelTwiceAlike(4242, true);
}
