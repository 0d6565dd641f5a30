// Accessory.cpp: wearing, knocking off and fading out the helmet and the cigar.
#include "gameplay/Accessory.h"

#include "app/Game.h"
#include "gameplay/Player.h"

#include <OgreEntity.h>
#include <OgreMesh.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneNode.h>
#include <OgreSkeletonInstance.h>
#include <OgreTagPoint.h>

#include <boost/pointer_cast.hpp>

CAccessory::CAccessory(const std::string& meshName) : CEntity("CAccessory")
{
    // Without a scene manager or the mesh file the accessory still exists, just without a visible
    // body. The other methods therefore test ogreEntity before using it.
    if (GetSceneManager() && Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(meshName))
        CreateOgreEntity(meshName, true, false);
    // Comes after the mesh is loaded, because the box takes its size from the mesh bounds.
    CreatePhysicsBox();
    updateLighting = true;
}

CAccessory::~CAccessory()
{
    owner.reset();
    Detach();
}

void CAccessory::CreatePhysicsBox()
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    if (!physics)
        return;
    Ogre::Vector3 size(0.5f, 0.5f, 0.5f), centre = Ogre::Vector3::ZERO;
    if (ogreEntity)
    {
        const Ogre::AxisAlignedBox& box = ogreEntity->getMesh()->getBounds();
        // A null or infinite box has no usable size, so the half-unit cube stays.
        if (box.isFinite())
        {
            size = box.getSize();
            centre = box.getCenter();
        }
    }
    phys::ActorDesc desc;
    desc.shape.type = phys::SHAPE_BOX;
    // The box shape is given by half its size: the default 0.5 cube becomes 0.25 each way.
    desc.shape.halfExtents = ToPhys(size / 2);
    // Moves the box onto the mesh when the mesh's origin is not its centre.
    desc.shape.local.position = ToPhys(centre);
    desc.density = 1.0f;
    desc.group = DEFAULT;
    SetActor(physics->GetScene()->CreateActor(desc));
}

Ogre::Vector3 CAccessory::GetPosition()
{
    // While worn, the accessory is where its player is; its own body is not kept up to date.
    if (boost::shared_ptr<CPlayer> player = owner.lock())
        return player->GetPosition();
    return CEntity::GetPosition();
}

void CAccessory::SetOwner(CPlayer* player)
{
    // The weak reference is made from the player's shared pointer, so a shared_ptr must already
    // own the player. Null clears the owner, and Update then starts counting down.
    owner = player ? boost::dynamic_pointer_cast<CPlayer>(player->SharedFromThis()) : boost::shared_ptr<CPlayer>();
    AttachToOwner();
    SetCollisionEnabled(false);
    SetKinematic(true);
}

void CAccessory::AttachToOwner()
{
    boost::shared_ptr<CPlayer> player = owner.lock();
    Ogre::Entity* body = player ? player->GetOgreEntity() : nullptr;
    if (!body)
        return;
    if (ogreEntity && body->hasSkeleton() && body->getSkeleton()->hasBone(GetAttachBone()))
    {
        // OGRE refuses to attach an object that already has a parent.
        if (ogreEntity->isAttached())
            ogreEntity->detachFromParent();
        body->attachObjectToBone(GetAttachBone(), ogreEntity, GetAttachOrientation(), GetAttachOffset());
    }
    // Also recorded when there is no mesh or the skeleton lacks the bone; only an owner without an
    // entity leaves the state unchanged.
    attachedBone = GetAttachBone();
    attached = true;
}

void CAccessory::Detach()
{
    // Undoes a bone attachment only; a mesh on the accessory's own scene node stays there.
    if (ogreEntity && ogreEntity->isAttached() && ogreEntity->isParentTagPoint())
    {
        Ogre::TagPoint* tag = static_cast<Ogre::TagPoint*>(ogreEntity->getParentNode());
        if (Ogre::Entity* parent = tag->getParentEntity())
            parent->detachObjectFromBone(ogreEntity);
    }
    attachedBone.clear();
    attached = false;
}

void CAccessory::KnockOff()
{
    boost::shared_ptr<CPlayer> player = owner.lock();
    if (!player)
        return;
    Ogre::Vector3 position;
    Ogre::Quaternion orientation;
    // The bone's place is read first and becomes the starting point of the fall.
    player->GetBoneWorldTransform(GetAttachBone(), position, orientation);
    Detach();
    if (ogreEntity && sceneNode && !ogreEntity->isAttached())
        sceneNode->attachObject(ogreEntity);
    owner.reset();
    lingerTimer.elapsed = 0;
    // Placed and brought to rest before collision and dynamics are switched on, so the fall starts
    // at the bone without leftover speed.
    SetPosition(position);
    SetOrientation(orientation);
    SetLinearVelocity(Ogre::Vector3::ZERO);
    SetAngularVelocity(Ogre::Vector3::ZERO);
    SetCollisionEnabled(true);
    SetKinematic(false);
}

void CAccessory::Update(float dt)
{
    CEntity::Update(dt);
    // Also passes when the player was destroyed while wearing the accessory, which then fades in
    // the same way.
    if (!owner.expired())
        return;
    if (lingerTimer.Advance(dt))
    {
        if (CGame* game = CGame::getSingletonPtr())
            game->RemoveEntity(this);
        // Removal may release the last reference to this object, so no member is touched
        // afterwards.
        return;
    }
    // With an interval of 2 and 1.25 elapsed, 0.75 is left and becomes the alpha.
    const float left = lingerTimer.interval - lingerTimer.elapsed;
    if (left < 1.0f)
        SetAlpha(left);
}

Ogre::Quaternion CCigar::GetAttachOrientation() const
{
    return inHand ? Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Z) : Ogre::Quaternion::IDENTITY;
}

Ogre::Vector3 CCigar::GetAttachOffset() const
{
    return inHand ? Ogre::Vector3(0.2f, 0, 0.1f) : Ogre::Vector3(1, -0.6f, -0.3f);
}

void CCigar::SetInHand(bool value)
{
    // Set before reattaching, since bone, orientation and offset all depend on it. Detach needs no
    // old bone name, as it finds the parent through the mesh.
    inHand = value;
    if (attached)
    {
        Detach();
        AttachToOwner();
    }
}
