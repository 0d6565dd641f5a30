// Weapon.cpp: the weapon base - meshes and pick-up boxes, the second gun, hands, ammunition,
// reloads, drops, pick-ups, ground lifetime and the ammunition caption. Each kind brings its fire.
#include "gameplay/Weapon.h"

#include "app/Game.h"
#include "gameplay/Player.h"
#include "gameplay/WeaponKinds.h"
#include "network/Network.h"
#include "presentation/ColourCodeTextArea.h"
#include "presentation/OverlayElements.h"
#include "presentation/Sound.h"

#include <OgreEntity.h>
#include <OgreMesh.h>
#include <OgreSkeletonInstance.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneNode.h>
#include <OgreTagPoint.h>

#include <boost/pointer_cast.hpp>

#include <algorithm>

namespace
{
// Carries a weapon through its life: created with mesh and physics box, held, fired, reloaded,
// dropped and at last removed. CreateWeapon builds the right class and hands it to the game;
// PickUp and SetOwner tie it to a player, and Drop turns it back into a loose body. Update then
// follows one of two paths, counting down the ground time without an owner or the reload with one.
// The weak owner pointer decides between them, and also where the weapon is and whose ammunition
// caption changes. Kinds that override a method call the base version for the shared ammunition
// and timing.
const char* const kNames[] = {"None", "Katana", "Machine Gun", "Shotgun", "Banana Cocktail",
                              "Rocket Launcher", "Shock Rifle", "Coco Flash"};
// Indexed by weapon type like the names and icons, so the three tables must keep the same order as
// the type values. Slot 0 stands for no weapon.
const char* const kMeshes[] = {"", "katana.mesh", "mp5-right.mesh", "shotgun.mesh", "coktail_banana.mesh",
                               "rocket_launcher.mesh", "shock_rifle.mesh", "coco_flash.mesh"};
const char* const kIcons[] = {"", "Weapons/Katana/Icon", "Weapons/MachineGun/Icon", "Weapons/Shotgun/Icon",
                              "Weapons/BananaCocktail/Icon", "Weapons/RocketLauncher/Icon",
                              "Weapons/ShockRifle/Icon", "Weapons/CocoFlash/Icon"};

// Guards the mesh and icon tables: it rejects WEAPON_NONE and anything at or past WEAPON_SLOTS.
bool ValidType(int type)
{
    return type > WEAPON_NONE && type < WEAPON_SLOTS;
}

// Takes an engine entity off whatever holds it: a bone of another entity or a scene node.
void DetachEntity(Ogre::Entity* entity)
{
    if (!entity || !entity->isAttached())
        return;
    // An entity on a bone hangs from a tag point, not a scene node, and has to be released through
    // the entity that owns the skeleton.
    if (Ogre::TagPoint* tag = dynamic_cast<Ogre::TagPoint*>(entity->getParentNode()))
    {
        if (Ogre::Entity* holder = tag->getParentEntity())
            holder->detachObjectFromBone(entity);
        return;
    }
    if (Ogre::SceneNode* node = entity->getParentSceneNode())
        node->detachObject(entity);
}

std::string shownAmmoStatus;
// Replaces NewWeapon in CreateWeapon while it is set.
std::function<CWeapon*(int)> weaponMaker;
}

Ogre::Vector3 CSubWeapon::GetPosition()
{
    // While the main weapon is held, the second gun reports the holder's position, as the main
    // weapon does.
    if (mainWeapon && mainWeapon->GetOwner())
        return mainWeapon->GetOwner()->GetPosition();
    return CEntity::GetPosition();
}

CWeapon::CWeapon(WEAPON_TYPE type, bool withBody) : CEntity("CWeapon"), type(type)
{
    // Without a body the weapon is only its type and counters: no mesh, box or second gun.
    if (!withBody)
        return;
    dual = true;
    const std::string mesh = GetWeaponMeshName(type);
    if (HasMesh(mesh) && GetSceneManager())
    {
        CreateOgreEntity(mesh, true, false);
        CreatePhysicsBox(false, Ogre::Vector3::ZERO, Ogre::Vector3::ZERO);
    }
    const std::string subMesh = GetSubWeaponMeshName(type);
    if (HasMesh(subMesh) && GetSceneManager())
    {
        subWeapon.reset(new CSubWeapon(this));
        subWeapon->CreateOgreEntity(subMesh, true, false);
        CreatePhysicsBox(true, Ogre::Vector3::ZERO, Ogre::Vector3::ZERO);
    }
    // Comes after both boxes exist, because SetDual joins their two bodies.
    SetDual(true);
    updateLighting = true;
}

CWeapon::~CWeapon()
{
    // The meshes leave the hands while the second gun still exists, and the joint goes before one
    // of its two bodies does.
    DetachFromHands();
    dualJoint.reset();
    subWeapon.reset();
    owner.reset();
    spawner.reset();
}

void CWeapon::CreatePhysicsBox(bool secondGun, const Ogre::Vector3& sizeIn, const Ogre::Vector3& centreIn)
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    CEntity* target = secondGun ? static_cast<CEntity*>(subWeapon.get()) : this;
    if (!physics || !target)
        return;
    Ogre::Vector3 size = sizeIn, centre = centreIn;
    // Size and centre both zero ask for the bounds of the mesh. If these are empty or infinite, no
    // body is made.
    if (size == Ogre::Vector3::ZERO && centre == Ogre::Vector3::ZERO)
    {
        Ogre::Entity* entity = target->GetOgreEntity();
        if (!entity)
            return;
        const Ogre::AxisAlignedBox& bounds = entity->getMesh()->getBounds();
        if (bounds.isNull() || bounds.isInfinite())
            return;
        size = bounds.getSize();
        centre = bounds.getCenter();
    }
    phys::ActorDesc desc;
    desc.shape.type = phys::SHAPE_BOX;
    // A flat mesh still gets a body that can lie on the floor.
    desc.shape.halfExtents = ToPhys(Ogre::Vector3(std::max(size.x / 2, 0.01f), std::max(size.y / 2, 0.01f),
                                                  std::max(size.z / 2, 0.01f)));
    // The mesh origin need not be its middle, so the box is shifted to the centre of the bounds.
    desc.shape.local.position = ToPhys(centre);
    desc.density = 1.0f;
    desc.group = PICKUP;
    target->SetActor(physics->GetScene()->CreateActor(desc));
}

float CWeapon::GetThrowSpeed() const
{
    CPlayer* holder = Holder();
    // Aiming farther away throws harder, up to a limit: a distance of 20 gives 25, and 45 or more
    // gives 50. A weapon without a holder uses 30.
    return holder ? std::min(holder->aimDistance + 5.0f, 50.0f) : 30.0f;
}

std::string CWeapon::GetName() const
{
    return GetWeaponName(type);
}

// The lock ends on return, so the plain pointer is for immediate use and must not be stored.
CPlayer* CWeapon::Holder() const
{
    boost::shared_ptr<CPlayer> holder = owner.lock();
    return holder.get();
}

bool CWeapon::IsNetworkClient()
{
    CNetwork* network = CNetwork::getSingletonPtr();
    return network && network->IsClient();
}

bool CWeapon::IsNetworkServer()
{
    CNetwork* network = CNetwork::getSingletonPtr();
    return network && network->IsServer();
}

bool CWeapon::IsDedicated()
{
    CGame* game = CGame::getSingletonPtr();
    // Having no game counts as dedicated, so callers then skip their visual effects.
    return !game || game->dedicated;
}

void CWeapon::PlaySound(int event, const Ogre::Vector3& position)
{
    if (CSound* sound = CSound::getSingletonPtr())
        sound->PlayEvent3D(event, position, Ogre::Vector3::ZERO, 1.0f);
}

void CWeapon::SyncFromPhysics()
{
    CEntity::SyncFromPhysics();
    if (subWeapon)
        subWeapon->SyncFromPhysics();
}

void CWeapon::SetCollisionEnabled(bool on)
{
    CEntity::SetCollisionEnabled(on);
    // The second gun collides only while it is in use, even when the main one is switched on.
    if (subWeapon)
        subWeapon->SetCollisionEnabled(on && dual);
}

void CWeapon::SetAlpha(float alpha)
{
    CEntity::SetAlpha(alpha);
    if (subWeapon)
        subWeapon->SetAlpha(alpha);
}

Ogre::Vector3 CWeapon::GetPosition()
{
    // A held weapon is where its holder is; its own body counts only once it has no owner.
    if (CPlayer* holder = Holder())
        return holder->GetPosition();
    return CEntity::GetPosition();
}

bool CWeapon::CanFire()
{
    return clip > 0 && !reloading;
}

bool CWeapon::CanSecondaryFire()
{
    return true;
}

void CWeapon::PrimaryFire()
{
    // Overriding kinds do their own firing and then call this to spend one round. An empty clip
    // stays at zero.
    if (clip <= 0)
        return;
    --clip;
    UpdateAmmoStatus();
}

void CWeapon::SecondaryFire() {}

bool CWeapon::StartReload()
{
    // Refused during a reload, with a full clip or with no reserve. Overrides rely on the result
    // to play their sound only for a reload that really starts.
    if (reloading || clip == clipSize || reserve <= 0)
        return false;
    reloadTimeLeft = reloadTime;
    reloading = true;
    return true;
}

bool CWeapon::CancelReload()
{
    // With an empty clip the reload can't be broken off, since there would be nothing to fire.
    if (clip <= 0)
        return false;
    reloadTimeLeft = 0;
    reloading = false;
    if (CPlayer* holder = Holder())
        holder->StopReloadAnimation(type);
    return true;
}

void CWeapon::FinishReload()
{
    // Rounds left in the clip are kept. With a clip size of 30, 10 in the clip and 50 in reserve
    // become 30 and 30; 10 and 5 become 15 and 0.
    const int total = clip + reserve;
    if (total >= clipSize)
    {
        clip = clipSize;
        reserve = total - clipSize;
    }
    else
    {
        clip = total;
        reserve = 0;
    }
    UpdateAmmoStatus();
}

void CWeapon::SetTeamColor(int) {}

float CWeapon::GetFireInterval(bool)
{
    return fireInterval;
}

void CWeapon::Drop()
{
    boost::shared_ptr<CPlayer> holder = owner.lock();
    if (!holder)
        return;
    const Ogre::Vector3 d = holder->GetAimDirection();
    Ogre::Vector3 rightPosition, leftPosition;
    Ogre::Quaternion rightOrientation, leftOrientation;
    // Both hands are read while the owner is still known, since they give the dropped guns their
    // starting places.
    holder->GetHandTransform(false, rightPosition, rightOrientation);
    holder->GetHandTransform(true, leftPosition, leftOrientation);
    DetachFromHands();
    owner.reset();
    // Ogre throws when an attached object is attached again, so only a loose mesh goes back to the
    // scene node.
    if (ogreEntity && sceneNode && !ogreEntity->isAttached())
        sceneNode->attachObject(ogreEntity);
    SetPosition(rightPosition);
    SetOrientation(rightOrientation);
    SetLinearVelocity(10 * d + Ogre::Vector3(0, 10, 0));
    SetAngularVelocity(2 * d);
    if (subWeapon && dual)
    {
        Ogre::Entity* subEntity = subWeapon->GetOgreEntity();
        if (subEntity && subWeapon->GetSceneNode() && !subEntity->isAttached())
            subWeapon->GetSceneNode()->attachObject(subEntity);
        subWeapon->SetPosition(leftPosition);
        subWeapon->SetOrientation(leftOrientation);
        subWeapon->SetLinearVelocity(10 * d + Ogre::Vector3(0, 10, 0));
        // The second gun spins the other way, so the pair don't tumble alike.
        subWeapon->SetAngularVelocity(-2 * d);
    }
    SetCollisionEnabled(true);
    SetKinematic(false);
    // A weapon with no rounds is of no use to anyone and lies for just 3 s.
    groundTimeLeft = (clip != 0 || reserve != 0) ? groundLifetime : 3.0f;
}

bool CWeapon::CanBePickedUp()
{
    // Bars pick-up during the first second after a drop, so the weapon isn't taken straight back.
    // With a lifetime of 20 it opens once the time left falls below 19.
    if (groundTimeLeft >= groundLifetime - 1)
        return false;
    return !owner.lock() && (clip != 0 || reserve != 0);
}

void CWeapon::PickUp(CPlayer* player)
{
    // A weapon tied to a spawner is skipped by Update, so the tie is cut for reloads to run.
    spawner.reset();
    SetOwner(player ? boost::dynamic_pointer_cast<CPlayer>(player->SharedFromThis()) : boost::shared_ptr<CPlayer>());
    DetachEntity(ogreEntity);
    if (subWeapon)
        DetachEntity(subWeapon->GetOgreEntity());
    SetCollisionEnabled(false);
    // Undoes any fading from its last second on the ground.
    SetAlpha(1.0f);
}

void CWeapon::SetOwner(const boost::shared_ptr<CPlayer>& player)
{
    boost::shared_ptr<CPlayer> previous = owner.lock();
    owner = player;
    // The team colour is set only for a first owner or one of another colour. Losing the owner
    // keeps the old colour.
    if (player && (!previous || previous->color != player->color))
        SetTeamColor(player->color);
}

void CWeapon::SetClip(int value)
{
    clip = value;
    UpdateAmmoStatus();
}

void CWeapon::SetReserve(int value)
{
    reserve = value;
    UpdateAmmoStatus();
}

void CWeapon::AddAmmo(int clipRounds, int reserveRounds)
{
    // A loaded clip sends everything to the reserve, while an empty one takes the clip rounds
    // itself. For a clip size of 1 and a reserve limit of 6, adding 1 and 3 to 1/4 gives 1/6, and
    // to 0/0 gives 1/3. Rounds past either limit are lost.
    if (clip > 0)
        reserveRounds += clipRounds;
    else
        clip = clipRounds;
    reserve += reserveRounds;
    clip = std::min(clip, clipSize);
    reserve = std::min(reserve, maxReserve);
    UpdateAmmoStatus();
}

void CWeapon::SetDual(bool on)
{
    dual = on;
    if (subWeapon && subWeapon->GetOgreEntity())
        subWeapon->GetOgreEntity()->setVisible(on);
    CPhysics* physics = CPhysics::getSingletonPtr();
    // The joint needs both bodies. It keeps a dropped pair within 5 units of each other, and an
    // existing joint is kept when dual is set again.
    if (on && actor && subWeapon && subWeapon->GetActor() && physics)
    {
        if (!dualJoint)
            dualJoint = physics->CreateDistanceJoint(actor, subWeapon->GetActor(), Ogre::Vector3::ZERO,
                                                     Ogre::Vector3::ZERO, 0.0f, 5.0f);
    }
    else
        dualJoint.reset();
}

Ogre::Vector3 CWeapon::GetMuzzleOffset(bool)
{
    return Ogre::Vector3::ZERO;
}

float CWeapon::GetAimCorrection()
{
    return 0.0f;
}

bool CWeapon::CanTakeAmmo()
{
    return reserve < maxReserve;
}

int CWeapon::GetPickupSoundEvent()
{
    return -1;
}

void CWeapon::SetSyncState(int) {}

int CWeapon::GetSyncState()
{
    return 0;
}

void CWeapon::LoadShell() {}

float CWeapon::GetAmmoFraction() const
{
    const int total = clipSize + maxReserve;
    // A new rocket launcher holds 6 of 11 rounds, about 0.55. The test avoids a division by zero
    // for a kind with no capacity.
    return total > 0 ? float(clip + reserve) / float(total) : 0.0f;
}

WeaponPtr CWeapon::SharedFromThis() const
{
    return boost::dynamic_pointer_cast<CWeapon>(CEntity::SharedFromThis());
}

void CWeapon::Update(float dt)
{
    // A weapon still on its spawner neither ages nor reloads.
    if (!spawner.expired())
        return;
    boost::shared_ptr<CPlayer> holder = owner.lock();
    if (!holder)
    {
        groundTimeLeft -= dt;
        if (groundTimeLeft > 0)
        {
            // Over the last second the time left serves as the opacity: 0.4 s left gives 0.4.
            if (groundTimeLeft < 1)
                SetAlpha(groundTimeLeft);
            return;
        }
        // A client waits for the server's notice; it gives up 30 s later.
        if (IsNetworkClient() && groundTimeLeft > -30.0f)
            return;
        CGame* game = CGame::getSingletonPtr();
        // A weapon already waiting for removal must not be announced or removed again.
        if (!game || game->pendingRemovals.count(this))
            return;
        // The notice goes out before the removal, while the weapon is still in the game.
        if (CNetwork* network = CNetwork::getSingletonPtr())
            network->NotifyWeaponExpire(this);
        game->RemoveEntity(this);
        return;
    }
    if (!reloading)
        return;
    if (holder->GetCurrentWeapon().get() == this)
    {
        reloadTimeLeft -= dt;
        if (reloadTimeLeft <= 0)
        {
            reloadTimeLeft = 0;
            // The flag stays set until FinishReload returns, so StartReload refuses a call made
            // from inside it.
            FinishReload();
            reloading = false;
        }
    }
    else
    {
        // Switching to another weapon abandons the reload: no rounds move, and it must be started
        // again from the beginning.
        reloadTimeLeft = 0;
        reloading = false;
        holder->StopReloadAnimation(type);
    }
}

void CWeapon::AttachToHands()
{
    CPlayer* holder = Holder();
    Ogre::Entity* body = holder ? holder->GetOgreEntity() : nullptr;
    if (body && body->hasSkeleton())
    {
        if (ogreEntity && body->getSkeleton()->hasBone("poignet_droite"))
        {
            // An Ogre object can have one parent only, so the mesh leaves its scene node or old
            // bone before joining the wrist.
            DetachEntity(ogreEntity);
            // The right-hand mesh is turned half round about X to sit in the hand; the left one is
            // attached as it is.
            body->attachObjectToBone("poignet_droite", ogreEntity,
                                     Ogre::Quaternion(Ogre::Degree(180), Ogre::Vector3::UNIT_X));
        }
        Ogre::Entity* second = subWeapon ? subWeapon->GetOgreEntity() : nullptr;
        if (second && body->getSkeleton()->hasBone("poignet_gauche"))
        {
            DetachEntity(second);
            body->attachObjectToBone("poignet_gauche", second);
        }
    }
    inHands = true;
}

void CWeapon::DetachFromHands()
{
    // Only a mesh on a bone is taken off. One on its own scene node, as after a drop, stays there.
    if (ogreEntity && dynamic_cast<Ogre::TagPoint*>(ogreEntity->getParentNode()))
        DetachEntity(ogreEntity);
    Ogre::Entity* second = subWeapon ? subWeapon->GetOgreEntity() : nullptr;
    if (second && dynamic_cast<Ogre::TagPoint*>(second->getParentNode()))
        DetachEntity(second);
    inHands = false;
}

void CWeapon::GetHandTransform(Ogre::Vector3& position, Ogre::Quaternion& orientation, bool leftHand)
{
    CPlayer* holder = Holder();
    if (!holder)
    {
        // The base position is asked for directly, and no muzzle offset is added to a weapon
        // without a holder.
        position = CEntity::GetPosition();
        orientation = GetOrientation();
        return;
    }
    holder->GetBoneWorldTransform(leftHand ? "poignet_gauche" : "poignet_droite", position, orientation);
    // The offset is given in the wrist's frame, so it is turned by the bone's orientation before
    // being added to the world position.
    position += orientation * GetMuzzleOffset(leftHand);
}

Ogre::Vector3 CWeapon::GetMuzzlePosition(bool leftHand)
{
    Ogre::Vector3 position;
    Ogre::Quaternion orientation;
    GetHandTransform(position, orientation, leftHand);
    return position;
}

void CWeapon::PlayEmptyClick()
{
    PlaySound(63, GetMuzzlePosition(false));
}

void CWeapon::UpdateAmmoStatus()
{
    boost::shared_ptr<CPlayer> holder = owner.lock();
    CGame* game = CGame::getSingletonPtr();
    // Many weapons change their counts, but the caption belongs to the one in the hand of the
    // player being viewed. The others return here.
    if (!holder || !game || game->GetViewedPlayer().lock() != holder || holder->GetCurrentWeapon().get() != this)
        return;
    // The codes ^5 and ^1 colour the name and the numbers. A new rocket launcher reads 1/5 after
    // its name, clip first.
    shownAmmoStatus = "^5" + GetName() + " ^1" + std::to_string(clip) + "/" + std::to_string(reserve);
    if (Ogre::OverlayElement* text = FindOverlayElement("AmmoStatus/Text"))
    {
        text->setCaption(ByteCaption(shownAmmoStatus));
        if (Ogre::OverlayElement* panel = FindOverlayElement("AmmoStatus"))
        {
            // The panel fits the caption as the coloured text area lays it out; before the
            // first frame (no viewport size yet) the text's own width stands in.
            const float captionWidth = ColourCodeTextArea::GetTextWidth(text);
            const float width = (captionWidth > 0 ? captionWidth : text->getWidth()) + 70;
            panel->setWidth(width);
            // The panel grows to the left and its right edge stays at -15. A caption 100 wide
            // makes a panel of 170 placed at -185.
            panel->setLeft(-(width + 15));
        }
        Ogre::OverlayElement* icon = FindOverlayElement("AmmoStatus/Icon");
        Ogre::OverlayElement* source = ValidType(type) ? FindOverlayElement(kIcons[type]) : nullptr;
        // The icon borrows the material of the weapon's own overlay element, and keeps its old one
        // if that element isn't found.
        if (icon && source)
            icon->setMaterialName(source->getMaterialName());
    }
    holder->UpdateWeaponHud();
}

const std::string& CWeapon::GetShownAmmoStatus()
{
    return shownAmmoStatus;
}

std::string GetWeaponName(int type)
{
    return type >= 0 && type < WEAPON_SLOTS ? kNames[type] : "";
}

std::string GetWeaponMeshName(int type)
{
    return ValidType(type) ? kMeshes[type] : "";
}

std::string GetSubWeaponMeshName(int type)
{
    // An empty name means the kind has no second piece, and the constructor then makes no second
    // gun.
    switch (type)
    {
    case KATANA: return "katana_sheath.mesh";
    case MACHINE_GUN: return "mp5-left.mesh";
    default: return "";
    }
}

void SetWeaponMaker(std::function<CWeapon*(int type)> maker)
{
    // An empty function brings NewWeapon back into use.
    weaponMaker = std::move(maker);
}

// The caller owns the new weapon, which isn't in the game until AddEntity takes it. An unknown
// type gives null.
CWeapon* NewWeapon(int type)
{
    switch (type)
    {
    case KATANA: return new CKatana();
    case MACHINE_GUN: return new CMachineGun();
    case SHOTGUN: return new CShotgun();
    case BANANA_COCKTAIL: return new CCocktailWeapon();
    case ROCKET_LAUNCHER: return new CRocketLauncher();
    case SHOCK_RIFLE: return new CShockRifle();
    case COCO_FLASH: return new CCocoFlashWeapon();
    default: return nullptr;
    }
}

WeaponPtr CreateWeapon(int type)
{
    CGame* game = CGame::getSingletonPtr();
    // Without a game there is nothing to own the weapon, so none is built. The type is checked
    // before a custom maker sees it.
    if (!game || !ValidType(type))
        return WeaponPtr();
    CWeapon* weapon = weaponMaker ? weaponMaker(type) : NewWeapon(type);
    if (!weapon)
        return WeaponPtr();
    return boost::static_pointer_cast<CWeapon>(game->AddEntity(weapon));
}
