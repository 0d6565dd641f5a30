// Three minutes of play on shipped capture-the-flag maps through the real frame: two scripted
// players take every weapon the spawners hold and fire every mode at each other until kills
// happen, while the script takes, drops and returns a flag. Every pose stays finite, and once
// the players leave the registry, the physics scene and the scene graph come back to what the
// map had with its items. Built to run under the address and undefined-behaviour sanitizers.
#include "PlayerTestSupport.h"
#include "ScriptedFighter.h"

#include "gameplay/Flag.h"
#include "gameplay/GameMode.h"
#include "gameplay/ItemSpawn.h"
#include "gameplay/Weapon.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace
{
// A player who records what it fired (weapon and mode) and which weapons it took from a spawner.
class SkirmishPlayer : public CPlayer
{
public:
    void PrimaryFire() override
    {
        fired.insert({currentWeapon, 0});
        CPlayer::PrimaryFire();
    }
    void SecondaryFire() override
    {
        fired.insert({currentWeapon, 1});
        CPlayer::SecondaryFire();
    }
    void OnTouchWeapon(const WeaponPtr& weapon) override
    {
        if (weapon && !weapon->GetLinkedEntity().expired() && WantsWeapon(weapon))
            taken.insert(weapon->GetType());
        CPlayer::OnTouchWeapon(weapon);
    }
    std::set<std::pair<int, int>> fired;
    std::set<int> taken;
};

bool Finite(const Ogre::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const Ogre::Quaternion& q)
{
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// What a registry holds, by class name.
std::map<std::string, size_t> Census(const CGame& game)
{
    std::map<std::string, size_t> counts;
    for (const auto& entry : game.GetEntities())
        ++counts[entry.first];
    return counts;
}

class CtfSkirmishTest : public PlayerGameTest, public ::testing::WithParamInterface<const char*>
{
protected:
    // The weapon lying on a spawner nearest to the player that it does not hold yet (or the
    // second machine gun).
    WeaponPtr WantedItem(CPlayer& p)
    {
        WeaponPtr nearest;
        for (const auto& entry : game->GetEntities())
            if (WeaponPtr w = boost::dynamic_pointer_cast<CWeapon>(entry.second))
                if (!w->GetOwner() && !w->GetLinkedEntity().expired() && w->CanBePickedUp() &&
                    (!p.GetWeapon(w->GetType()) || (w->GetType() == MACHINE_GUN && !p.GetWeapon(MACHINE_GUN)->IsDual())) &&
                    (!nearest || w->GetPosition().squaredDistance(p.GetPosition()) <
                                     nearest->GetPosition().squaredDistance(p.GetPosition())))
                    nearest = w;
        return nearest;
    }

    // One step of a fighter's script: gather what it lacks while the other is far or out of
    // sight, else fight with each held weapon in turn for 3 s, in the mode it has not fired
    // yet, then a third of the time in the second mode (the katana's is the block).
    void Play(ScriptedFighter& fighter, CPlayer& other, int step)
    {
        SkirmishPlayer& p = static_cast<SkirmishPlayer&>(*fighter.player);
        p.ClearInput();
        if (p.health <= 0)
            return;
        const float distance = other.GetPosition().distance(p.GetPosition());
        const bool inSight = other.health > 0 && distance < 100 && p.CanSee(other.GetPosition());
        WeaponPtr item = WantedItem(p);
        if (item && (!inSight || distance > 40))
        {
            fighter.Face(item->GetPosition(), false);
            fighter.WalkToward(item->GetPosition());
            return;
        }
        std::vector<int> held;
        for (int slot = 1; slot < WEAPON_SLOTS; ++slot)
            if (p.GetWeapon(slot))
                held.push_back(slot);
        if (held.empty())
            return;
        const int slot = held[(step / 200) % held.size()];
        const bool second = !p.fired.count({slot, 0}) ? false
                            : !p.fired.count({slot, 1}) ? true
                                                        : (step / 67) % 3 == 2;
        fighter.Hold(slot);
        fighter.Face(other.GetPosition(), true);
        const float reach = slot == KATANA ? 6.0f : 25.0f;
        if (other.health <= 0 || distance > reach || !inSight)
            fighter.WalkToward(other.GetPosition());
        else
            fighter.Strafe(step);
        if (inSight)
            p.inputFlags |= second ? ALT_FIRE : FIRE;
    }

    boost::shared_ptr<CFlag> Flag(int teamIndex)
    {
        auto* ctf = dynamic_cast<CCaptureTheFlag*>(game->GetGameMode());
        return ctf ? ctf->GetFlag(teamIndex) : boost::shared_ptr<CFlag>();
    }
};
}

TEST_P(CtfSkirmishTest, TwoPlayersUseEveryWeaponForThreeMinutes)
{
    game->random.Seed(31337);
    PlayShipped(GetParam(), CTF);
    Steps(1);   // the spawners put out their items
    const std::map<std::string, size_t> census = Census(*game);
    const int actors = game->physics->GetScene()->GetActorCount();
    const size_t nodes = CountSceneNodes(game->sceneManager);
    const size_t sceneEntities = CountSceneEntities(game->sceneManager);
    std::set<int> onSpawners;
    for (const auto& entry : game->GetEntities())
        if (WeaponPtr w = boost::dynamic_pointer_cast<CWeapon>(entry.second))
            if (!w->GetLinkedEntity().expired())
                onSpawners.insert(w->GetType());
    ASSERT_GE(onSpawners.size(), 4u);

    std::vector<boost::shared_ptr<SkirmishPlayer>> players;
    std::vector<ScriptedFighter> fighters;
    for (int team : {RED, BLUE})
    {
        auto p = boost::static_pointer_cast<SkirmishPlayer>(game->AddEntity(new SkirmishPlayer()));
        p->SetName(team == RED ? "Rosa" : "Blau");
        p->SetTeam(team);
        p->Respawn(nullptr);
        players.push_back(p);
        fighters.emplace_back(p);
    }

    // The flag script: in every minute the other side's flag is taken, from 20 s on, by the
    // player whose team it is not; 150 steps later it is dropped if still carried, 150 steps
    // after that returned if still away.
    int takes = 0, drops = 0, returns = 0, takenAt = -1;
    const int steps = int(180 / 0.015f);
    for (int step = 0; step < steps; ++step)
    {
        const int minute = step / 4000, second = step % 4000;
        if (auto flag = Flag(minute % 2))
        {
            CPlayer& taker = *players[minute % 2 == 0 ? 1 : 0];
            if (second == 0)
                takenAt = -1;
            if (takenAt < 0 && second >= 1333 && flag->IsAtBase() && taker.IsAlive())
            {
                flag->Take(&taker);
                ++takes;
                takenAt = step;
            }
            else if (takenAt >= 0 && step == takenAt + 150 && flag->GetCarrier())
            {
                flag->Drop();
                ++drops;
            }
            else if (takenAt >= 0 && step == takenAt + 300 && !flag->IsAtBase())
            {
                flag->Return(true);
                ++returns;
            }
        }
        for (size_t i = 0; i < fighters.size(); ++i)
            Play(fighters[i], *players[1 - i], step);
        Steps(1);
        for (const auto& p : players)
        {
            const bool finite = Finite(p->velocity) && std::isfinite(p->yaw + p->pitch + p->twist + p->moveYaw);
            ASSERT_TRUE(finite) << p->GetName() << " at step " << step;
        }
        for (const auto& entry : game->GetEntities())
        {
            const bool finite = Finite(entry.second->GetPosition()) && Finite(entry.second->GetOrientation());
            ASSERT_TRUE(finite) << entry.first << " at step " << step;
        }
    }

    // Every weapon of the spawners taken, every mode fired, kills on both sides.
    std::set<int> taken;
    std::set<std::pair<int, int>> fired;
    for (const auto& p : players)
    {
        taken.insert(p->taken.begin(), p->taken.end());
        fired.insert(p->fired.begin(), p->fired.end());
    }
    EXPECT_EQ(taken, onSpawners);
    std::set<std::pair<int, int>> modes{{KATANA, 0}, {MACHINE_GUN, 0}};
    for (int type : onSpawners)
    {
        modes.insert({type, 0});
        if (type == SHOCK_RIFLE || type == BANANA_COCKTAIL || type == COCO_FLASH)
            modes.insert({type, 1});
    }
    for (const auto& mode : modes)
        EXPECT_TRUE(fired.count(mode)) << "weapon " << mode.first << " mode " << mode.second;
    int kills = 0;
    for (const std::string& line : Console())
        kills += line.find(" killed ") != std::string::npos ? 1 : 0;
    EXPECT_GE(kills, 4);
    EXPECT_GT(players[0]->frags, 0);
    EXPECT_GT(players[1]->frags, 0);
    EXPECT_EQ(takes, 3);
    EXPECT_GE(drops, 1);
    EXPECT_GE(returns, 1);
    std::cout << GetParam() << ": " << kills << " kills, Rosa " << players[0]->frags << "/" << players[0]->deaths
              << ", Blau " << players[1]->frags << "/" << players[1]->deaths << ", flag " << takes << "/" << drops
              << "/" << returns << "\n";

    // The players leave; what they left lies out its time; the round restarts.
    for (const auto& p : players)
        game->RemoveEntity(p.get());
    fighters.clear();
    players.clear();
    Steps(int(35 / 0.015f));
    game->RestartRound();
    Steps(1);
    EXPECT_EQ(Census(*game), census);
    EXPECT_EQ(game->physics->GetScene()->GetActorCount(), actors);
    EXPECT_EQ(CountSceneNodes(game->sceneManager), nodes);
    EXPECT_EQ(CountSceneEntities(game->sceneManager), sceneEntities);
}

// Between them the two maps hold every kind of weapon a spawner can.
INSTANTIATE_TEST_SUITE_P(Maps, CtfSkirmishTest, ::testing::Values("ctf-monkeyday", "ctf-rumble"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
