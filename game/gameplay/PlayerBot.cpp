// PlayerBot.cpp: the bot's thinking, aiming, firing, danger map, planning and path following.
#include "gameplay/PlayerBot.h"

#include "app/Game.h"
#include "gameplay/Flag.h"
#include "gameplay/GameMode.h"
#include "gameplay/Items.h"
#include "gameplay/ProfileScope.h"
#include "world/Square.h"
#include "world/World.h"

#include <OgreEntity.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <algorithm>
#include <cmath>

namespace
{
// A bot works without its aim sphere when no resource group holds this mesh; the pointers then
// stay null and each use checks them.
const char* const kAimSphereMesh = "mysphere.mesh";
// Blocks of path-finder nodes.
const int kNodesPerBlock = 250;
// A target nearer than this on the ground is fought where the bot is, not chased.
const float kChaseDistance = 25.0f;
// Goal kinds 1 and 4 hold no keys this near their goal square.
const float kNearGoal = 10.0f;
// Fire only when the aim is this close to the target, degrees.
const float kFireCone = 10.0f;
// Seeded dangers at construction and their amount.
const int kSeededDangers = 30;
const float kSeededDanger = 10.0f;
// A stuck waypoint's extra cost.
const float kStuckPenalty = 10.0f;
// Aim spring sub-steps per physics step.
const int kAimSubSteps = 10;
// Tries of a random goal square when wandering.
const int kWanderTries = 10;
// Number of aim-sphere entities made, for unique names.
int aimSphereCounter = 0;


// Null when no game exists, so callers check the result before touching the grid.
CWorld* World()
{
    CGame* game = CGame::getSingletonPtr();
    return game ? game->world.get() : nullptr;
}

// The game's world; a bot exists only inside a game, which owns a world for its whole life.
CWorld& WorldOf()
{
    return *CGame::getSingleton().world;
}

// Points at the game's own generator rather than a copy, so bot draws advance the same sequence as
// the rest of the game. Null without a game.
GameRandom* Random()
{
    CGame* game = CGame::getSingletonPtr();
    return game ? &game->random : nullptr;
}

// Accepts the null pointer that an expired weak target gives, so callers can pass target.lock()
// straight in.
bool Alive(const boost::shared_ptr<CPlayer>& p)
{
    return p && p->health > 0;
}
}

// One record shared by all bots. The flag reaches only the timers; thinks and searches count up
// even while profiling is off.
CPlayerBot::LOGIC_PROFILE CPlayerBot::logicProfile;

// The order of the body matters: SeedPenalties resets the path finder and decays against the
// budget, so both must be set before it runs. With the budget still at zero the seeded dangers
// would be decayed away at once.
CPlayerBot::CPlayerBot(float stiffness, float gain, float noise, bool isStatic, bool instantAim)
    : aimNoise(noise), aimStiffness(stiffness), aimGain(gain), graph(WorldOf(), team), isStatic(isStatic),
      instantAim(instantAim)
{
    pathFinder.reset(new pathsearch::PathSearcher(&graph, kNodesPerBlock));
    CGame* game = CGame::getSingletonPtr();
    CWorld* world = World();
    if (world)
    {
        // Five points of danger per square on average: a grid of 40 by 30 squares gives a budget
        // of 6000.
        penaltyBudget = 5.0f * float(world->GetWidth()) * float(world->GetHeight());
        gridGeneration = world->GetGridGeneration();
    }
    SeedPenalties();
    SetName(game ? game->MakeUniquePlayerName("Bot") : "Bot");
    GameRandom* random = Random();
    SetColor(random ? int(random->Range(0.0f, 359.0f)) : 0);

    // Only these four are shuffled, so each bot gets its own order among them. The three appended
    // below keep their places at the end and are chosen only when none of the four has ammunition.
    weaponPreference = {SHOTGUN, ROCKET_LAUNCHER, SHOCK_RIFLE, MACHINE_GUN};
    if (random)
        std::shuffle(weaponPreference.begin(), weaponPreference.end(), *random);
    weaponPreference.push_back(BANANA_COCKTAIL);
    weaponPreference.push_back(COCO_FLASH);
    weaponPreference.push_back(KATANA);

    Ogre::SceneManager* sceneManager = GetSceneManager();
    if (sceneManager && Ogre::ResourceGroupManager::getSingletonPtr() &&
        Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(kAimSphereMesh))
    {
        // Scene manager names must be unique: the name comes from the player's own entity, or from
        // the counter when there is none.
        const std::string base = ogreEntity ? ogreEntity->getName() : "Bot-" + std::to_string(++aimSphereCounter);
        aimSphere = sceneManager->createEntity(base + "-target", kAimSphereMesh);
        aimNode = sceneManager->getRootSceneNode()->createChildSceneNode(base + "-target", Ogre::Vector3::ZERO);
        aimNode->attachObject(aimSphere);
        aimSphere->setVisible(game && game->renderBotAim);
    }
}

CPlayerBot::~CPlayerBot()
{
    // The sphere's node goes with its entity: a server that churns bots must not collect nodes.
    Ogre::SceneManager* sceneManager = GetSceneManager();
    if (sceneManager)
    {
        if (aimNode)
        {
            // Destroying a node does not destroy what is attached to it, so the sphere is detached
            // here and destroyed on its own below.
            aimNode->detachAllObjects();
            sceneManager->destroySceneNode(aimNode);
        }
        if (aimSphere)
            sceneManager->destroyEntity(aimSphere);
    }
    aimNode = nullptr;
    aimSphere = nullptr;
}

void CPlayerBot::SetAimSphereVisible(bool visible)
{
    if (aimSphere)
        aimSphere->setVisible(visible);
}

bool CPlayerBot::IsAimSphereVisible() const
{
    return aimSphere && aimSphere->getVisible();
}

// The null position makes the base class pick the spawn point.
void CPlayerBot::Spawn()
{
    path.clear();
    Respawn(nullptr);
    aimPoint = GetPosition();
}

void CPlayerBot::Respawn(const Ogre::Vector3* position)
{
    // A path from the place of death leads nowhere from the spawn point.
    path.clear();
    // With the goal forgotten, the next PlanPath cannot take its shortcut for an unchanged goal
    // and has to search from the new place.
    goalSquare = nullptr;
    replanTimer = 0;
    CPlayer::Respawn(position);
    // Read after the base call, which moves the body. The spring then starts at rest at the new
    // place instead of swinging over from where the bot died.
    aimPoint = GetPosition();
    aimVelocity = Ogre::Vector3::ZERO;
}

// Works like a player at the keys: it clears the input, lets thinking, aiming and path following
// press keys, and only then runs the base step with them. Thinking waits for its timer, while aim
// and movement are refreshed on each step of a living bot.
void CPlayerBot::Update(float dt)
{
    firedLastStep = false;
    // Comes before everything else, also for static, hidden and dead bots, because the code below
    // follows square pointers that a rebuilt grid invalidates.
    CheckGrid();
    if (isStatic || hidden)
    {
        CPlayer::Update(dt);
        return;
    }
    // Keys are pressed anew each step; without this a key from the previous step would stay held.
    // A dead bot lets go of its keys here too.
    ClearInput();
    if (health <= 0)
    {
        // Keeps the timer full while dead, so the bot thinks on its first living step instead of
        // waiting out an interval.
        thinkTimer.elapsed = thinkTimer.interval;
        CPlayer::Update(dt);
        return;
    }
    if (thinkTimer.Advance(dt))
    {
        ProfileScope timer(logicProfile.enabled, logicProfile.thinkSeconds);
        ++logicProfile.thinks;
        Think();
    }
    {
        ProfileScope timer(logicProfile.enabled, logicProfile.aimSeconds);
        UpdateAim(dt);
    }
    {
        ProfileScope timer(logicProfile.enabled, logicProfile.followSeconds);
        FollowPath(dt);
    }
    firedLastStep = (inputFlags & FIRE) != 0;
    CPlayer::Update(dt);
}

// Compares the stored generation number with the world's. On a change the budget is recomputed for
// the new size before SeedPenalties decays against it, and the reset that ends the seeding drops
// what the path finder held for the old squares.
void CPlayerBot::CheckGrid()
{
    CWorld* world = World();
    if (!world || world->GetGridGeneration() == gridGeneration)
        return;
    gridGeneration = world->GetGridGeneration();
    path.clear();
    goalSquare = nullptr;
    replanTimer = 0;
    graph.ClearPenalties();
    penaltyBudget = 5.0f * float(world->GetWidth()) * float(world->GetHeight());
    SeedPenalties();
}

void CPlayerBot::SetHidden(bool hide)
{
    // Runs on each call, for hiding and for showing alike: the next waypoint is skipped and the
    // timer restarts, so the bot is not judged stuck on the new front square too early.
    if (!path.empty())
        path.pop_front();
    replanTimer = 0;
    CPlayer::SetHidden(hide);
}

bool CPlayerBot::Damage(int amount, int damageType, const Ogre::Vector3& direction, CPlayer* attacker)
{
    const Ogre::Vector3 p = GetPosition();
    // Half the damage becomes danger around the bot: a hit of 40 adds 20 to its own square. This
    // happens before the base class judges the hit, so a refused one, such as during spawn
    // protection, marks the map as well.
    AddDanger(Ogre::Vector2(p.x, p.z), float(amount) * 0.5f);
    return CPlayer::Damage(amount, damageType, direction, attacker);
}

// The order carries data: SelectBestWeapon reloads only without a live target, and PlanGoal uses
// both the target and the item found here.
void CPlayerBot::Think()
{
    // A bot with a running flash timer loses its target and finds none until the timer has no
    // repeats left.
    if (flashTimer.repeatsLeft != 0)
        target.reset();
    else
        target = FindTarget();
    itemGoal = FindItem();
    SelectBestWeapon();
    PlanGoal();
    if (GameRandom* random = Random())
    {
        // Drawn into separate variables because C++ leaves the evaluation order of call arguments
        // open; this way the same random sequence gives the same wobble. The value then pushes the
        // aim until the next think.
        const float x = random->Range(-1.0f, 1.0f);
        const float y = random->Range(-1.0f, 1.0f);
        const float z = random->Range(-1.0f, 1.0f);
        aimWobble = Ogre::Vector3(x, y, z);
    }
}

// Returns the nearest visible living opponent, or null. Nothing is remembered between calls, so a
// target that steps out of sight is dropped at the next think.
boost::shared_ptr<CPlayer> CPlayerBot::FindTarget()
{
    CGame* game = CGame::getSingletonPtr();
    if (!game)
        return boost::shared_ptr<CPlayer>();
    const Ogre::Vector3 position = GetPosition();
    boost::shared_ptr<CPlayer> best;
    float bestDistance = 0;
    const auto range = game->GetEntities().equal_range("CPlayer");
    for (auto it = range.first; it != range.second; ++it)
    {
        const boost::shared_ptr<CPlayer> candidate = boost::static_pointer_cast<CPlayer>(it->second);
        // Players of the same team are skipped, but neutral players all count as opponents of each
        // other.
        if (candidate.get() == this || (candidate->team == team && team != NEUTRAL) || candidate->health < 1)
            continue;
        const Ogre::Vector3 p = candidate->GetPosition();
        const float distance = p.squaredDistance(position);
        if (best && !(distance < bestDistance))
            continue;
        // The sight test comes last, so it runs only for a candidate nearer than the best so far.
        if (!CanSee(p))
            continue;
        best = candidate;
        bestDistance = distance;
    }
    return best;
}

// Picks the nearest usable item by straight distance. Neither sight nor a path is checked; an
// unreachable item only shows when PlanGoal fails to plan to it.
boost::shared_ptr<CEntity> CPlayerBot::FindItem()
{
    CGame* game = CGame::getSingletonPtr();
    if (!game)
        return boost::shared_ptr<CEntity>();
    const Ogre::Vector3 position = GetPosition();
    boost::shared_ptr<CEntity> best;
    float bestDistance = 0;
    // Shared by the three loops below, so weapons, health and armour compete for one best place by
    // distance alone.
    auto consider = [&](const boost::shared_ptr<CEntity>& entity) {
        const float distance = entity->GetPosition().squaredDistance(position);
        if (!best || distance < bestDistance)
        {
            best = entity;
            bestDistance = distance;
        }
    };
    const auto& entities = game->GetEntities();
    auto range = entities.equal_range("CWeapon");
    for (auto it = range.first; it != range.second; ++it)
        if (WantsWeapon(boost::static_pointer_cast<CWeapon>(it->second)))
            consider(it->second);
    range = entities.equal_range("CHealthPack");
    for (auto it = range.first; it != range.second; ++it)
        if (CanUseHealthPack(dynamic_cast<CHealthPack*>(it->second.get())))
            consider(it->second);
    range = entities.equal_range("CArmorPack");
    for (auto it = range.first; it != range.second; ++it)
        if (CanUseArmor(dynamic_cast<CArmorPack*>(it->second.get())))
            consider(it->second);
    return best;
}

void CPlayerBot::SelectBestWeapon()
{
    for (const int type : weaponPreference)
    {
        const WeaponPtr weapon = GetWeapon(type);
        // Clip and reserve count together: an empty clip with 5 rounds in reserve still qualifies.
        // If no weapon does, the current one stays.
        if (weapon && weapon->GetClip() + weapon->GetReserve() > 0)
        {
            SelectWeapon(type, true);
            break;
        }
    }
    // A reload is asked for only when there is nobody to fight.
    if (!Alive(target.lock()))
        Reload(true);
}

// Drops the height: world x and z are the two grid axes. The result may be null, which PlanPath
// accepts as a failed plan.
CSquare* CPlayerBot::SquareUnder(const Ogre::Vector3& point)
{
    CWorld* world = World();
    return world ? world->GetSquareAt(Ogre::Vector2(point.x, point.z)) : nullptr;
}

// Returns true only when a path to the target stands. A target within range gives false, so
// PlanGoal goes on to items or flags while UpdateAim keeps fighting it.
bool CPlayerBot::ChaseTarget(CSquare* start)
{
    const boost::shared_ptr<CPlayer> t = target.lock();
    if (!Alive(t))
        return false;
    // Set before the range test, so the kind stays GOAL_CHASE after a false return until a later
    // goal replaces it.
    goalKind = GOAL_CHASE;
    const Ogre::Vector3 d = t->GetPosition() - GetPosition();
    if (Ogre::Vector2(d.x, d.z).length() <= kChaseDistance)
        return false;
    return PlanPath(start, SquareUnder(t->GetPosition()));
}

bool CPlayerBot::GoToPoint(CSquare* start, const Ogre::Vector3& point)
{
    return PlanPath(start, SquareUnder(point));
}

void CPlayerBot::Wander(CSquare* start)
{
    // A wandering bot keeps its path until it is walked or its front waypoint has taken longer
    // than replanDelay.
    if (!(replanTimer > replanDelay) && !path.empty())
        return;
    goalKind = GOAL_WANDER;
    CWorld* world = World();
    for (int i = 0; world && i < kWanderTries; ++i)
        if (PlanPath(start, world->GetRandomSquareWithType("")))
            return;
}

// Tries goals in order of priority and stops at the first that can be planned. Each attempt sets
// goalKind beforehand, and a failed one leaves the old path in place, so falling through to the
// next goal costs nothing.
void CPlayerBot::PlanGoal()
{
    CGame* game = CGame::getSingletonPtr();
    CSquare* start = SquareUnder(GetPosition());
    const bool ctf = game && game->GetGameMode() && game->GetGameMode()->GetGameModeType() == CTF;
    if (!ctf)
    {
        if (ChaseTarget(start))
            return;
        if (const boost::shared_ptr<CEntity> item = itemGoal.lock())
        {
            goalKind = GOAL_ITEM;
            if (GoToPoint(start, item->GetCenterPosition()))
                return;
        }
        Wander(start);
        return;
    }
    // Capture the flag: the own and the enemy flag by side; a side without a flag skips its steps.
    const auto* rules = static_cast<CCaptureTheFlag*>(game->GetGameMode());
    const boost::shared_ptr<CFlag> own = rules->GetFlag(team == RED ? 0 : team == BLUE ? 1 : -1);
    const boost::shared_ptr<CFlag> enemy = rules->GetFlag(team == RED ? 1 : team == BLUE ? 0 : -1);
    if (GetCarriedFlag() && own)
    {
        // Whatever the kind, the walk leads to where the own flag is now: its base, its carrier or
        // the spot where it lies. The kind matters to FollowPath, which stops short of the goal
        // for GOAL_CHASE.
        goalKind = own->IsAtBase() ? GOAL_CAPTURE : own->GetCarrier() ? GOAL_CHASE : GOAL_OWN_FLAG;
        if (GoToPoint(start, own->GetCenterPosition()))
            return;
    }
    if (ChaseTarget(start))
        return;
    if (own && enemy && !own->IsAtBase())
    {
        goalKind = GOAL_OWN_FLAG;
        const Ogre::Vector3 p = GetPosition();
        const Ogre::Vector3 o = own->GetCenterPosition(), e = enemy->GetCenterPosition();
        // The own flag is fetched only when it is nearer on the ground than the enemy flag. At 30
        // against 40 units, 900 < 1600 sends the bot to its own flag; at 50 against 40 it goes for
        // the enemy flag below.
        if (Ogre::Vector2(o.x - p.x, o.z - p.z).squaredLength() < Ogre::Vector2(e.x - p.x, e.z - p.z).squaredLength() &&
            GoToPoint(start, o))
            return;
    }
    if (enemy)
    {
        const boost::shared_ptr<CPlayer> carrier = enemy->GetCarrier();
        goalKind = carrier && carrier->IsAlive() && carrier->team == team ? GOAL_ESCORT : GOAL_ENEMY_FLAG;
        if (GoToPoint(start, enemy->GetCenterPosition()))
            return;
    }
    Wander(start);
}

void CPlayerBot::UpdateAim(float dt)
{
    const boost::shared_ptr<CPlayer> t = target.lock();
    const Ogre::Vector3 position = GetPosition();
    Ogre::Vector3 aimTarget, aimTargetVelocity;
    if (Alive(t))
    {
        aimTarget = t->GetPosition();
        aimTargetVelocity = t->GetLinearVelocity();
    }
    else
    {
        Ogre::Vector3 v = GetLinearVelocity();
        const float speed = v.length();
        // The speed test keeps a standing or runaway body from dividing into undefined numbers.
        // Without a target the bot looks 20 units ahead along its movement, or along +z when it
        // stands still.
        aimTargetVelocity = speed > 0 && std::isfinite(speed) ? v / speed : Ogre::Vector3::ZERO;
        aimTarget = position + (speed > 0 ? aimTargetVelocity * 20.0f : Ogre::Vector3(0, 0, 20));
    }
    if (instantAim)
        aimPoint = aimTarget;
    else
    {
        const float h = dt / kAimSubSteps;
        for (int i = 0; i < kAimSubSteps; ++i)
        {
            // Only the position is scaled by h, so with a gain other than 1 changing kAimSubSteps
            // alters the response. With gain 1, stiffness 3 and no wobble, a still target 2 units
            // off gives a velocity of 6; at dt 0.02 the point moves 0.012 per sub-step. A wobble
            // of 1 with noise 15 shifts the resting point by 15 / 3 = 5 units on that axis.
            aimVelocity += aimGain * (aimTargetVelocity - aimVelocity) +
                           aimStiffness * aimGain * (aimTarget - aimPoint) + aimNoise * aimWobble;
            aimPoint += aimVelocity * h;
        }
        // A body thrown far (a blast, a fall out of the world) never leaves the aim undefined.
        if (!std::isfinite(aimPoint.x) || !std::isfinite(aimPoint.y) || !std::isfinite(aimPoint.z))
        {
            aimPoint = aimTarget;
            aimVelocity = Ogre::Vector3::ZERO;
        }
    }
    AimAt(aimPoint);
    if (Alive(t))
    {
        const Ogre::Vector3 a = (aimPoint - position).normalisedCopy();
        const Ogre::Vector3 b = (aimTarget - position).normalisedCopy();
        // Compares directions seen from the bot, so the allowed miss grows with distance: at 30
        // units an aim point 5 to the side is 9.5 degrees off and fires, one 6 to the side is 11.3
        // degrees off and does not.
        if (a.dotProduct(b) > std::cos(Ogre::Degree(kFireCone).valueRadians()))
            PressFire();
    }
    if (aimNode)
        aimNode->setPosition(aimPoint);
}

void CPlayerBot::AimAt(const Ogre::Vector3& point)
{
    Ogre::Vector3 origin = GetPosition();
    Ogre::Vector3 aim = point;
    // May change both points, so the angles are taken from the adjusted pair and not from the
    // body's centre.
    ApplyShotSideOffset(origin, aim);
    const Ogre::Vector3 d = aim - origin;
    const float length = d.length();
    // An aim point on the shot origin has no direction: the previous angles stay.
    if (!(length > 1e-4f) || !std::isfinite(length))
        return;
    // Yaw 0 looks along +z. For d = (3, 4, 0) the length is 5, yaw is 90 degrees and pitch is
    // asin(0.8), about 53 degrees.
    SetYaw(std::atan2(d.x, d.z));
    // The clamp catches a quotient that rounding pushed just past 1, for which asin would return
    // NaN.
    SetPitch(std::asin(Ogre::Math::Clamp(d.y / length, -1.0f, 1.0f)));
    aimDistance = length;
}

// Heads for the front waypoint, or for the goal square once the path is walked. It also runs the
// replan timer, which measures the time since the last waypoint was reached and tells PlanPath
// when the bot is stuck.
void CPlayerBot::FollowPath(float dt)
{
    const Ogre::Vector3 position = GetPosition();
    const Ogre::Vector2 p(position.x, position.z);
    Ogre::Vector2 d = goalSquare ? goalSquare->GetCentre() - p : Ogre::Vector2::ZERO;
    // Leaves before the timer advances, so a bot holding its place near an escort or chase goal
    // does not count as stuck.
    if ((goalKind == GOAL_ESCORT || goalKind == GOAL_CHASE) && d.length() < kNearGoal)
        return;
    // A waypoint counts as reached within 5 units, but a portal-linked square only within 1.
    const float r = !path.empty() && path.front()->IsPortalLinked() ? 1.0f : 5.0f;
    if (!path.empty())
    {
        replanTimer += dt;
        d = path.front()->GetCentre() - p;
        if (d.length() < r)
        {
            replanTimer = 0;
            path.pop_front();
        }
    }
    // The dead zone must not exceed the reach radius, or the bot could stop pressing keys before a
    // portal square counts as reached. Each axis is judged alone: with e = 2, an offset of (3, -1)
    // presses only right.
    const float e = std::min(r, 2.0f);
    if (d.x < -e)
        PressMoveLeft();
    else if (d.x > e)
        PressMoveRight();
    // d.y is the world z axis, and negative z is up.
    if (d.y < -e)
        PressMoveUp();
    else if (d.y > e)
        PressMoveDown();
}

// Has to follow each change of the graph's penalties or team, so that the next search does not use
// costs from before the change.
void CPlayerBot::ResetPathFinder()
{
    pathFinder->Reset();
    ++pathResets;
}

void CPlayerBot::AddPenalty(const CSquare* square, float value)
{
    graph.AddPenalty(square, value);
    ResetPathFinder();
}

void CPlayerBot::AddDanger(const Ogre::Vector2& point, float amount)
{
    CWorld* world = World();
    if (!world || !std::isfinite(amount))
        return;
    const std::pair<int, int> centre = world->WorldToGrid(point);
    // Spreads the danger over 7 by 7 squares, falling off along both axes; squares off the grid
    // are skipped. An amount of 10 gives 10 at the centre, 7.5 beside it, 5.625 diagonally and
    // 0.625 in the corners, 160 in total.
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            if (CSquare* square = world->GetSquare(centre.first + i, centre.second + j))
                AddPenalty(square, (1.0f - std::abs(i) / 4.0f) * (1.0f - std::abs(j) / 4.0f) * amount);
    DecayPenalties();
}

void CPlayerBot::SeedPenalties()
{
    CWorld* world = World();
    GameRandom* random = Random();
    if (!world || !random)
        return;
    // Grid counts become world units here, because AddDanger takes a world point: 40 squares of
    // size 10 span 400.
    const float width = float(world->GetWidth()) * world->GetSquareSize();
    const float height = float(world->GetHeight()) * world->GetSquareSize();
    for (int i = 0; i < kSeededDangers; ++i)
    {
        const float x = random->Range(0.0f, width);
        const float z = random->Range(0.0f, height);
        AddDanger(Ogre::Vector2(x, z), kSeededDanger);
    }
    ResetPathFinder();
}

void CPlayerBot::DecayPenalties()
{
    float excess = graph.GetPenaltySum() - penaltyBudget;
    if (!(excess > 0) || graph.GetPenalisedCount() == 0)
        return;
    // An even share off every entry; entries that run out drop, and the rest share what they could
    // not give, so the sum ends at the budget. Each further pass removes at least one entry.
    for (int pass = 0; excess > 1e-3f && graph.GetPenalisedCount() > 0 && pass < 64; ++pass)
    {
        graph.LowerPenalties(excess / float(graph.GetPenalisedCount()));
        excess = graph.GetPenaltySum() - penaltyBudget;
    }
    ResetPathFinder();
}

// True means a path to the goal stands, either kept or newly found. On false the previous path and
// goal remain, so the bot goes on walking them.
bool CPlayerBot::PlanPath(CSquare* start, CSquare* goal)
{
    if (!start || !goal)
        return false;
    // The graph received the team at construction; a later team change is noticed here, before the
    // search.
    if (graph.GetTeam() != team)
    {
        graph.SetTeam(team);
        ResetPathFinder();
    }
    if (goal == goalSquare)
    {
        if (!(replanTimer > replanDelay))
            return true;
        // The waypoint the bot failed to reach in time becomes dearer, which lets the new search
        // prefer a way round it.
        if (!path.empty())
            AddPenalty(path.front(), kStuckPenalty);
        // Without this restart each following think would penalise the waypoint and search again.
        replanTimer = 0;
    }
    float cost = 0;
    solved.clear();
    ++logicProfile.searches;
    if (pathFinder->Solve(start, goal, &solved, &cost) != pathsearch::PathSearcher::SOLVED)
        return false;
    goalSquare = goal;
    path.clear();
    // The path finder handles states as untyped pointers; here they are the squares themselves.
    for (void* state : solved)
        path.push_back(static_cast<CSquare*>(state));
    return true;
}
