// Player.h: the player body - a capsule controller driven by held input, an animated skeleton,
// eight weapon slots, aim and camera, presentation hooks, accessories, damage, death and respawn.
#pragma once

#include "app/IntervalTimer.h"
#include "gameplay/Entity.h"
#include "gameplay/Weapon.h"

#include <OgreColourValue.h>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <array>
#include <list>
#include <set>
#include <string>
#include <vector>

namespace Ogre
{
class AnimationState;
class Billboard;
class Entity;
class Camera;
class Ray;
class Skeleton;
}

class CAccessory;
class CArmorPack;
class FloatingText;
class CCigar;
class CDecal;
class CFlag;
class CGib;
class CHealthPack;
class CHelmet;

// Bits of inputFlags; the same byte travels in the input and snapshot messages.
enum PLAYER_INPUT_FLAGS
{
    MOVE_LEFT = 0x01,
    MOVE_RIGHT = 0x02,
    MOVE_UP = 0x04,     // forward
    MOVE_DOWN = 0x08,   // backward
    FIRE = 0x20,
    ALT_FIRE = 0x40
};

// How the body is driven.
enum PLAYER_BODY_MODE
{
    BODY_ANIMATED = 0,   // the controller moves it, the skeleton is animated
    BODY_RAGDOLL = 1,    // the skeleton follows the ragdoll bodies
    BODY_REMOVED = 2     // out of the scene: before the first spawn, after a burst into gibs
};

// A player: an entity registered as "CPlayer" whose controller's actor carries it as user data.
// It becomes alive through Respawn; Update runs once per physics step.
class CPlayer : public CEntity, public phys::ControllerHitReport
{
public:
    CPlayer();
    ~CPlayer() override;

    // Entity operations.
    void SyncFromPhysics() override;
    void Update(float dt) override;
    Ogre::Vector3 GetPosition() override;
    void SetPosition(const Ogre::Vector3& position) override;
    Ogre::Vector3 GetLinearVelocity() override;
    void SetLinearVelocity(const Ogre::Vector3& v) override;
    void SetHidden(bool hide) override;
    void SetCollisionIndex(int index) override;

    virtual bool Kill();
    virtual void OnTouchFlag(CFlag* flag);
    virtual void OnTouchWeapon(const WeaponPtr& weapon);
    virtual void OnTouchHealthPack(const boost::shared_ptr<CHealthPack>& pack);
    virtual void OnTouchArmor(const boost::shared_ptr<CArmorPack>& item);
    virtual void PrimaryFire();
    virtual void SecondaryFire();
    virtual void SelectWeapon(int slot, bool deferred);
    virtual void Reload(bool deferred);
    virtual WeaponPtr DropWeapon(bool force);
    virtual void Respawn(const Ogre::Vector3* position);
    virtual void SetInEyes(bool on);
    virtual bool Damage(int amount, int damageType, const Ogre::Vector3& direction, CPlayer* attacker);

    void OnShapeHit(const phys::ControllerShapeHit& hit) override;
    void OnControllerHit(const phys::ControllersHit& hit) override;

    // Names, teams, colour.
    std::string GetName() const { return name; }
    void SetName(const std::string& value);
    void SetTeam(int value);
    void SetColor(int hue);
    std::string GetColoredName() const;
    void SetGodMode(bool on) { godMode = on; }
    bool IsAlive() const { return health > 0; }

    // Input, called every step for the local player and by the bots.
    void ClearInput() { inputFlags = 0; }
    void PressMoveLeft() { inputFlags |= MOVE_LEFT; }
    void PressMoveRight() { inputFlags |= MOVE_RIGHT; }
    void PressMoveUp() { inputFlags |= MOVE_UP; }
    void PressMoveDown() { inputFlags |= MOVE_DOWN; }
    void PressFire() { inputFlags |= FIRE; }
    void PressAltFire() { inputFlags |= ALT_FIRE; }
    void Jump();

    // The three movement steps; the prediction replay calls them one by one. They read and
    // write only velocity, inputFlags, jumpRequested, jumpWindow, yaw, inEyesBlend,
    // cameraHeading, health, collisionFlags, lastHitGroup, lastHitNormal and the controller.
    void UpdateVelocity(float dt);
    bool UpdateJump(float dt);
    void MoveController(float dt);
    Ogre::Vector3 GetFeetPosition();

    // Server hit box for lag-compensated shots.
    void CreateHitBox();
    void RewindHitBox(int milliseconds);
    phys::Actor* GetHitBox() const { return hitBox.get(); }
    const std::array<Ogre::Vector3, 80>& GetPositionHistory() const { return history; }
    int GetHistoryCount() const { return historyCount; }

    // Aim, view and camera.
    void UpdateAim(const Ogre::Ray& mouseRay, float yawChangeDegrees, float pitchChangeDegrees);
    void SetPitch(float value);
    void SetYaw(float value);
    void UpdateCamera(Ogre::Camera* camera, const Ogre::Vector3& offset);
    float GetCameraYaw() const;
    float GetCameraPitch() const;
    float GetCameraDistance();
    Ogre::Vector3 GetAimDirection() const;
    void ApplyShotSideOffset(Ogre::Vector3& origin, const Ogre::Vector3& target);
    void RaiseAimOverObstacles(const Ogre::Vector3& origin, Ogre::Vector3& target);
    bool CanSee(const Ogre::Vector3& point);

    // Animation and skeleton.
    void UpdateAnimation(float dt);
    void UpdateTwist(float dt);
    void Land(float speed);
    void PlayBlockAnimation(int damageType);
    void PlayHitReaction(int amount, int damageType);
    void StopReloadAnimation(int weaponType);
    void SetBodyMode(int mode);
    int GetBodyMode() const { return bodyMode; }
    void GetBoneWorldTransform(const std::string& bone, Ogre::Vector3& position, Ogre::Quaternion& orientation);
    void GetHandTransform(bool left, Ogre::Vector3& position, Ogre::Quaternion& orientation);
    static bool HasBone(Ogre::Skeleton* skeleton, const std::string& name);
    static Ogre::Vector3 GetBoneDerivedPosition(Ogre::Skeleton* skeleton, const std::string& name);

    // Weapons and items.
    WeaponPtr GetWeapon(int slot) const;
    WeaponPtr GetCurrentWeapon() const { return GetWeapon(currentWeapon); }
    // Puts a weapon into its slot as the player's own (what a respawn and a pick-up do).
    void GiveWeapon(const WeaponPtr& weapon);
    void SelectNextWeapon(bool deferred);
    void SelectPreviousWeapon(bool deferred);
    void SelectLastUsedWeapon(bool deferred);
    bool TryBlock(const Ogre::Vector3& incomingDirection, int damageType);
    void RemoveWeapon(int slot);
    void RemoveAllWeapons();
    void TouchItems();
    bool WantsWeapon(const WeaponPtr& weapon);
    bool CanUseHealthPack(CHealthPack* pack) const;
    bool CanUseArmor(CArmorPack* item) const;
    void PickUpWeapon(const WeaponPtr& weapon);
    void PickUpHealth(const boost::shared_ptr<CHealthPack>& pack);
    void PickUpArmor(const boost::shared_ptr<CArmorPack>& item);

    // Presentation hooks.
    void UpdateTags(float dt);
    void CreateNameTag();
    void ShowNameTag(bool show);
    void ShowChatIcon(bool show);
    void UpdateMiniMapDot();
    void RefreshMiniMapDot();
    bool IsMiniMapDotVisible() const { return miniMapDotVisible; }
    void SetMiniMapDotVisible(bool visible);
    void PlaceBlobShadow();
    void LeaveFootprint(int foot);
    void PlayFootstep(float volume);
    void Flash(float strength, bool fromNetwork);
    void UpdateHealthHud();
    void UpdateWeaponHud();
    void RefreshHud();

    // Accessories.
    void SetHelmet(bool on);
    void SetCigar(bool on);
    void SetVestVisible(bool on);
    // The body's alpha map with or without the vest, on every sub-entity (players and gibs).
    static void ApplyVestTexture(Ogre::Entity* entity, bool vest);
    boost::shared_ptr<CHelmet> GetHelmet() const { return helmet; }
    boost::shared_ptr<CCigar> GetCigar() const { return cigar; }

    // Death and respawn.
    void Die(int amount, int damageType, const Ogre::Vector3& direction, CPlayer* killer);
    void PickSpawnPoint();
    void PlaceOnGround(const Ogre::Vector3& point);

    // Ragdolls and gibs.
    static void CreateRagdoll(CEntity* owner, std::list<RAGDOLL_BONE>& bones, std::list<JointHandle>& joints,
                              std::set<phys::Actor*>* exempt);
    void PoseRagdollFromBones(float dt);
    void OnRagdollContact(phys::Actor* boneActor);
    void Blast(const Ogre::Vector3& centre, float speed);
    void SpawnGibs(bool cutInTwo);
    const std::list<RAGDOLL_BONE>& GetRagdollBones() const { return ragdollBones; }
    const std::list<JointHandle>& GetRagdollJoints() const { return ragdollJoints; }
    const std::set<phys::Actor*>& GetRagdollContactExempt() const { return ragdollContactExempt; }
    const std::list<boost::weak_ptr<CGib>>& GetGibs() const { return gibs; }

    // The flag sets and clears its carrier.
    void SetCarriedFlag(const boost::shared_ptr<CFlag>& flag) { carriedFlag = flag; }
    boost::shared_ptr<CFlag> GetCarriedFlag() const { return carriedFlag.lock(); }

    phys::Controller* GetController() const { return controller; }
    const phys::GroupsMask& GetGroupsMask() const { return groupsMask; }

    // Presentation state kept by the player itself, so the hooks work without their media.
    float GetNameTagAlpha() const { return nameTagColour.a; }
    const Ogre::ColourValue& GetNameTagColour() const { return nameTagColour; }
    bool IsNameTagAttached() const { return nameTagAttached; }
    // The floating name tag; null where the scene or its font is missing.
    const FloatingText* GetNameTag() const { return nameTag.get(); }
    float GetChatIconAlpha() const { return chatIconAlpha; }
    bool HasChatIcon() const { return chatIconExists; }
    bool IsBlobShadowVisible() const { return blobShadowVisible; }
    const Ogre::Vector2& GetMiniMapDotPosition() const { return miniMapDotPosition; }
    const std::string& GetMiniMapDotMaterial() const { return miniMapDotMaterial; }
    // The health HUD's last figures: caption, armour caption, bar top and height, texture row.
    struct HEALTH_HUD
    {
        std::string text, armorText;
        int top = 0, height = 0;
        float u1 = 0, v1 = 0, u2 = 0, v2 = 0;
    };
    const HEALTH_HUD& GetHealthHud() const { return healthHud; }
    // Weapon HUD: per slot 1..7, shown and the ammunition bar's height and top.
    struct WEAPON_HUD_SLOT
    {
        bool shown = false;
        int height = 0, top = 0;
    };
    const std::array<WEAPON_HUD_SLOT, WEAPON_SLOTS>& GetWeaponHud() const { return weaponHud; }
    float GetHighlight() const { return highlight; }

    // Fields (names shared with the network, the bots and the scripts).
    std::string weaponAnimation;
    std::string legsAnimation;
    std::string deathAnimation;
    std::multiset<std::string> oneShotAnimations;
    std::string name;
    int team = 3;
    unsigned inputFlags = 0;
    int runningBackwards = 0;
    int prevRunningBackwards = 0;
    int frags = 0;
    int deaths = 0;
    int health = 0;
    int armor = 0;
    bool hasVest = false;
    bool hasHelmet = false;
    float twistTimer = 0.0f;
    float maxSpeed = 22.0f;
    float jumpSpeed = 30.0f;
    float acceleration = 100.0f;
    float fireCooldown = 0.0f;
    float switchDelay = 0.1f;
    float blendTime = 0.1f;
    float oneShotBlendTime = 0.1f;
    float respawnTimer = 5.0f;
    float respawnDelay = 5.0f;
    float inEyesBlend = 0.0f;
    float inEyesBlendTime = 0.5f;
    float hitSoundCooldown = 0.0f;
    float jumpWindow = 0.0f;
    float jumpWindowLength = 0.1f;
    float height = 8.0f;
    float radius = 2.5f;
    unsigned collisionFlags = 0;
    Ogre::Vector3 velocity = Ogre::Vector3::ZERO;
    float cameraHeading = 0.0f;
    float moveYaw = 0.0f;
    float yaw = 0.0f;
    float twist = 0.0f;
    float pitch = 0.0f;
    float aimDistance = 0.0f;
    int currentWeapon = 0;
    int pendingWeapon = 0;
    int lastWeapon = 0;
    bool inEyes = false;
    bool godMode = false;
    bool nameTagShown = false;
    bool chatIconShown = false;
    bool jumpRequested = false;
    bool inputLatch = false;
    bool ammoDirty = false;
    bool deadState = false;
    int bodyMode = BODY_REMOVED;
    Ogre::Vector3 lastHitNormal = Ogre::Vector3::ZERO;
    int lastHitGroup = 0;
    IntervalTimer spawnProtection{1.0f, 0, false};
    IntervalTimer itemPoll{0.05f, -1, false};
    IntervalTimer smokeIdle{10.0f, -1, false};
    IntervalTimer flashTimer{10.0f, 0, false};
    int historyLength = 0;
    int color = 0;

    // Per-step timing of the controller moves and of the animation with its posing, summed
    // while enabled (the players benchmark); off in the game.
    struct STEP_PROFILE
    {
        bool enabled = false;
        double controllerSeconds = 0;
        double animationSeconds = 0;
    };
    static STEP_PROFILE stepProfile;

    // Walking collides with world geometry, no-walk columns and other players.
    static const uint32_t walkGroups = (1u << WORLD) | (1u << NO_WALK) | (1u << PLAYER);

private:
    void UpdateAlive(float dt);
    void UpdateDead(float dt);
    void UpdateWeapon(float dt);
    void UpdateLegs();
    void SetUpAnimations();
    void PoseSkeleton();
    void SetRagdollBodiesActive(bool active);
    void EnablePoseDials();
    void ForgetEmptyCurrentSlot();
    void Fire(bool secondary);
    void DropHelmet();
    bool IsViewedPlayer() const;
    CPlayer* Self() { return this; }

    boost::weak_ptr<CFlag> carriedFlag;
    std::array<WeaponPtr, WEAPON_SLOTS> weapons;
    // Past positions, newest at historyStart; a fixed ring, so recording allocates nothing.
    std::array<Ogre::Vector3, 80> history;
    int historyStart = 0;
    int historyCount = 0;
    ActorHandle hitBox;
    phys::GroupsMask groupsMask;
    boost::shared_ptr<CHelmet> helmet;
    boost::shared_ptr<CCigar> cigar;
    std::list<boost::weak_ptr<CGib>> gibs;
    std::set<phys::Actor*> ragdollContactExempt;
    boost::shared_ptr<CDecal> blobShadow;
    Ogre::Billboard* chatIcon = nullptr;
    phys::Controller* controller = nullptr;
    Ogre::Quaternion spineInitial = Ogre::Quaternion::IDENTITY;
    std::vector<Ogre::AnimationState*> animationStates;   // the mesh's, in the engine's order

    Ogre::ColourValue nameTagColour = Ogre::ColourValue(1, 1, 1, 0.75f);
    bool nameTagAttached = false;
    std::string nameTagCaption = "...";
    boost::shared_ptr<FloatingText> nameTag;
    float chatIconAlpha = 0.0f;
    bool chatIconExists = false;
    bool blobShadowVisible = false;
    bool miniMapDotVisible = true;
    Ogre::Vector2 miniMapDotPosition = Ogre::Vector2::ZERO;
    std::string miniMapDotMaterial = "MiniMapDotWhite";
    HEALTH_HUD healthHud;
    std::array<WEAPON_HUD_SLOT, WEAPON_SLOTS> weaponHud;
    float highlight = 0.0f;
};

// Wraps an angle into [-pi, pi) in a bounded number of operations; a non-finite angle gives 0.
float WrapAngle(float radians);
