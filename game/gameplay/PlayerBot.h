// PlayerBot.h: a computer-controlled player - it thinks five times a second, aims with a spring, fires,
// picks items and walks paths planned over the squares with its own danger map.
#pragma once

#include "gameplay/BotPathGraph.h"
#include "gameplay/PathSearcher.h"
#include "gameplay/Player.h"

#include <deque>
#include <memory>
#include <vector>

class CSquare;

// A CPlayer whose held input, aim, weapon choice and reloads come from its own per-step logic. It
// exists only where the match runs.
class CPlayerBot : public CPlayer
{
public:
    // What the current path leads to.
    enum GOAL_KIND
    {
        GOAL_ENEMY_FLAG = 0,       // going for the enemy flag
        GOAL_ESCORT = 1,           // the enemy flag, which a team mate carries
        GOAL_CAPTURE = 2,          // carrying the enemy flag home, the own flag at base
        GOAL_OWN_FLAG = 3,         // the own flag is away from its base
        GOAL_CHASE = 4,            // chasing the target (or carrying home while an enemy holds the own flag)
        GOAL_ITEM = 5,
        GOAL_WANDER = 6
    };

    CPlayerBot(float stiffness = 3.0f, float gain = 1.0f, float noise = 15.0f, bool isStatic = false,
               bool instantAim = false);
    ~CPlayerBot() override;

    void Update(float dt) override;
    void SetHidden(bool hide) override;
    bool Damage(int amount, int damageType, const Ogre::Vector3& direction, CPlayer* attacker) override;
    void Respawn(const Ogre::Vector3* position) override;

    // Empties the path, respawns at a chosen spawn point and aims at its own position.
    void Spawn();
    void SetAimSphereVisible(bool visible);
    bool IsAimSphereVisible() const;

    // One think: target, item, weapon, goal, and a new aim wobble.
    void Think();
    boost::shared_ptr<CPlayer> FindTarget();
    boost::shared_ptr<CEntity> FindItem();
    void SelectBestWeapon();
    void PlanGoal();
    void UpdateAim(float dt);
    void AimAt(const Ogre::Vector3& point);
    // Sets the move keys toward the next square of the path (or the goal square).
    void FollowPath(float dt);

    // Danger map and planning over the squares.
    float GetPenalty(const CSquare* square) const { return graph.GetPenalty(square); }
    void AddPenalty(const CSquare* square, float value);
    void AddDanger(const Ogre::Vector2& point, float amount);
    void SeedPenalties();
    void DecayPenalties();
    bool PlanPath(CSquare* start, CSquare* goal);

    // State, read by tests, the scripts and the presentation.
    boost::shared_ptr<CPlayer> GetTarget() const { return target.lock(); }
    boost::shared_ptr<CEntity> GetItemGoal() const { return itemGoal.lock(); }
    CSquare* GetGoalSquare() const { return goalSquare; }
    const std::deque<CSquare*>& GetPath() const { return path; }
    int GetGoalKind() const { return goalKind; }
    const Ogre::Vector3& GetAimPoint() const { return aimPoint; }
    const std::vector<int>& GetWeaponPreference() const { return weaponPreference; }
    bool IsStatic() const { return isStatic; }
    float GetPenaltyBudget() const { return penaltyBudget; }
    float GetPenaltySum() const { return graph.GetPenaltySum(); }
    int GetPenalisedCount() const { return graph.GetPenalisedCount(); }
    // Times the path finder dropped its costs (every penalty change, a team change, a new grid).
    int GetPathResets() const { return pathResets; }
    float GetReplanTimer() const { return replanTimer; }
    // Whether the last step pressed the fire key.
    bool FiredLastStep() const { return firedLastStep; }
    Ogre::SceneNode* GetAimSphereNode() const { return aimNode; }

    // Time spent in the bots' own logic (benchmarks); off unless enabled.
    struct LOGIC_PROFILE
    {
        bool enabled = false;
        double thinkSeconds = 0, aimSeconds = 0, followSeconds = 0;
        long thinks = 0, searches = 0;
    };
    static LOGIC_PROFILE logicProfile;

    IntervalTimer thinkTimer{0.2f, -1, false};
    Ogre::Vector3 aimVelocity = Ogre::Vector3::ZERO;
    Ogre::Vector3 aimWobble = Ogre::Vector3::ZERO;
    float aimNoise;
    float aimStiffness;
    float aimGain;
    float replanDelay = 1.5f;

private:
    void ResetPathFinder();
    // A rebuilt grid leaves every square pointer stale: path, goal and danger map start again.
    void CheckGrid();
    bool ChaseTarget(CSquare* start);
    bool GoToPoint(CSquare* start, const Ogre::Vector3& point);
    void Wander(CSquare* start);
    CSquare* SquareUnder(const Ogre::Vector3& point);

    CSquare* goalSquare = nullptr;
    std::deque<CSquare*> path;
    CBotPathGraph graph;
    std::unique_ptr<pathsearch::PathSearcher> pathFinder;
    boost::weak_ptr<CPlayer> target;
    boost::weak_ptr<CEntity> itemGoal;
    Ogre::Vector3 aimPoint = Ogre::Vector3::ZERO;
    float penaltyBudget = 0;
    float replanTimer = 0;
    int goalKind = GOAL_ENEMY_FLAG;
    bool isStatic;
    bool instantAim;
    std::vector<int> weaponPreference;
    unsigned gridGeneration = 0;
    int pathResets = 0;
    bool firedLastStep = false;
    std::vector<void*> solved;
    Ogre::Entity* aimSphere = nullptr;
    Ogre::SceneNode* aimNode = nullptr;
};
