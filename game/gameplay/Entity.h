// Entity.h: the base of every simulated object - its scene node and engine entity (what is drawn),
// its physics actor (what collides; the actor's user data points back here) and its registry key.
#pragma once

#include "gameplay/Physics.h"

#include <OgreMaterial.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <list>
#include <string>
#include <vector>

namespace Ogre
{
class Entity;
class Node;
class SceneManager;
class SceneNode;
}

class CEntity;
typedef boost::shared_ptr<CEntity> EntityPtr;
typedef boost::weak_ptr<CEntity> EntityWeakPtr;

// One ragdoll body and the bone it drives.
struct RAGDOLL_BONE
{
    ActorHandle actor;
    Ogre::Quaternion actorOrientation = Ogre::Quaternion::IDENTITY;  // actor's orientation at build
    Ogre::Node* bone = nullptr;
    Ogre::Quaternion boneOrientation = Ogre::Quaternion::IDENTITY;   // bone's derived orientation at build
    Ogre::Vector3 position = Ogre::Vector3::ZERO;                     // the player's ragdoll posing
    Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
};

// Base of blocks, items, weapons, projectiles, flags, gibs and players. Registered entities are
// owned by the game's registry (which calls SetSelf); map blocks by the world's block lists.
class CEntity
{
public:
    explicit CEntity(const std::string& className);
    virtual ~CEntity();

    // Node pose from the actor's pose, once per step after the results.
    virtual void SyncFromPhysics();
    // Once per physics step.
    virtual void Update(float dt);
    virtual void SetPosition(const Ogre::Vector3& position);
    virtual void SetLinearVelocity(const Ogre::Vector3& velocity);
    virtual Ogre::Vector3 GetLinearVelocity();
    virtual void SetCollisionEnabled(bool on);
    virtual void SetKinematic(bool on);
    virtual void SetAlpha(float alpha);
    virtual Ogre::Vector3 GetAngularVelocity();
    virtual Ogre::Quaternion GetOrientation();
    virtual Ogre::Vector3 GetPosition();
    // Hidden entities neither collide nor show; portals hide what travels through them.
    virtual void SetHidden(bool hide);
    virtual void SetCollisionIndex(int index);

    std::string GetClassName() const { return className; }
    void SetSelf(const EntityPtr& entity) { self = entity; }
    EntityPtr SharedFromThis() const { return self.lock(); }

    Ogre::Vector3 GetCenterPosition();
    void SetCenterPosition(const Ogre::Vector3& position);
    void SetOrientation(const Ogre::Quaternion& orientation);
    void SetAngularVelocity(const Ogre::Vector3& velocity);
    void AddVelocity(const Ogre::Vector3& velocity);
    void SetGroup(int group);
    // Releases the current actor (user data cleared first) and adopts the new one (may be null).
    void SetActor(phys::Actor* newActor);
    void SetInScene(bool in);
    void UpdateLighting();
    void SyncRagdollBones();
    // Makes the engine entity "Entity-<n>" on a new child of the root node; a themed block mesh
    // is looked up in the theme's directories first.
    void CreateOgreEntity(const std::string& meshName, bool cloneMaterials, bool themedBlockMesh);
    // Static triangle-mesh collider of group 1 from the engine entity's mesh.
    void CookTriangleMeshShape();
    int GetTriangleCount() const;

    Ogre::SceneNode* GetSceneNode() const { return sceneNode; }
    Ogre::Entity* GetOgreEntity() const { return ogreEntity; }
    phys::Actor* GetActor() const { return actor; }
    int GetCollisionIndex() const { return collisionIndex; }
    bool IsHidden() const { return hidden; }

    // Whether a mesh of that name can be loaded (media lacking it make no engine entity).
    static bool HasMesh(const std::string& name);
    // The scene manager entities are made in: the game's "MainScene".
    static Ogre::SceneManager* GetSceneManager();

protected:
    std::list<phys::TriangleMesh*> triangleMeshes;
    std::list<Ogre::MaterialPtr> clonedMaterials;
    Ogre::SceneNode* sceneNode = nullptr;
    Ogre::Entity* ogreEntity = nullptr;
    EntityWeakPtr self;
    bool updateLighting = false;
    int collisionIndex = 0;
    bool hidden = false;
    std::list<RAGDOLL_BONE> ragdollBones;
    std::list<JointHandle> ragdollJoints;
    std::string className;
    phys::Actor* actor = nullptr;

    friend class CPhysics;
};
