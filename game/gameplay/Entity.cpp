// Entity.cpp: the entity base - node, engine entity and actor kept in step.
#include "gameplay/Entity.h"

#include "app/Game.h"
#include "app/SceneDeleters.h"
#include "world/MaterialUtilities.h"
#include "world/VoxelLightMap.h"

#include <OgreEntity.h>
#include <OgreMaterialManager.h>
#include <OgreMesh.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>
#include <OgreTechnique.h>

namespace
{
// Shared by every entity: the number in "Entity-<n>" and "cloned<n>-<i>".
int entityCounter = 0;

void ReleaseActor(phys::Actor* actor)
{
    ActorDeleter()(actor);
}
}

CEntity::CEntity(const std::string& name) : className(name) {}

CEntity::~CEntity()
{
    // The actor goes first, because it may be built on one of the triangle meshes released at the
    // end.
    SetActor(nullptr);
    Ogre::SceneManager* sceneManager = GetSceneManager();
    if (sceneNode && sceneManager)
        DestroySceneNode(sceneManager, sceneNode);
    sceneNode = nullptr;
    if (ogreEntity && sceneManager)
        sceneManager->destroyEntity(ogreEntity);
    ogreEntity = nullptr;
    // The clones were this entity's alone: left registered, every map entry would add more.
    if (Ogre::MaterialManager* materials = Ogre::MaterialManager::getSingletonPtr())
        for (const Ogre::MaterialPtr& material : clonedMaterials)
            if (material)
                materials->remove(material);
    clonedMaterials.clear();
    ragdollJoints.clear();
    ragdollBones.clear();
    CPhysics* physics = CPhysics::getSingletonPtr();
    // Without a physics scene there is nothing to release the meshes through, so the list is
    // simply cleared.
    if (physics && physics->GetScene())
        for (phys::TriangleMesh* mesh : triangleMeshes)
            physics->GetScene()->ReleaseTriangleMesh(mesh);
    triangleMeshes.clear();
}

bool CEntity::HasMesh(const std::string& name)
{
    return !name.empty() && Ogre::ResourceGroupManager::getSingletonPtr() &&
           Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(name);
}

// The game's scene manager wins; the root's "MainScene" serves when there is no game object or it
// holds no manager yet. Callers must expect null when neither exists.
Ogre::SceneManager* CEntity::GetSceneManager()
{
    CGame* game = CGame::getSingletonPtr();
    if (game && game->sceneManager)
        return game->sceneManager;
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (root && root->hasSceneManager("MainScene"))
        return root->getSceneManager("MainScene");
    return nullptr;
}

void CEntity::SyncFromPhysics()
{
    // Physics leads and the node follows, so a pose set on the node alone is lost at the next
    // sync. An entity without an actor keeps its node as it is.
    if (actor && sceneNode)
    {
        phys::Pose pose = actor->GetGlobalPose();
        sceneNode->setPosition(ToOgre(pose.position));
        sceneNode->setOrientation(ToOgre(pose.orientation));
    }
    if (updateLighting)
        UpdateLighting();
}

void CEntity::Update(float dt)
{
    (void)dt;
}

void CEntity::SetPosition(const Ogre::Vector3& position)
{
    if (actor)
        actor->SetGlobalPosition(ToPhys(position));
    if (sceneNode)
        sceneNode->setPosition(position);
}

void CEntity::SetLinearVelocity(const Ogre::Vector3& velocity)
{
    if (actor)
        actor->SetLinearVelocity(ToPhys(velocity));
}

Ogre::Vector3 CEntity::GetLinearVelocity()
{
    return actor ? ToOgre(actor->GetLinearVelocity()) : Ogre::Vector3::ZERO;
}

void CEntity::SetCollisionEnabled(bool on)
{
    if (!actor)
        return;
    actor->SetCollisionEnabled(on);
    // Switching off also puts the actor to sleep, so switching on has to wake it for it to move
    // again.
    if (on)
        actor->WakeUp(0.4f);
    else
        actor->PutToSleep();
}

void CEntity::SetKinematic(bool on)
{
    if (actor)
        actor->SetKinematic(on);
}

void CEntity::SetAlpha(float alpha)
{
    if (!ogreEntity)
        return;
    // The change is made to the material itself. Unless the entity was created with cloned
    // materials, whatever else uses the same material changes with it.
    for (unsigned i = 0; i < ogreEntity->getNumSubEntities(); ++i)
        CMaterialUtilities::SetEntityAlpha(ogreEntity->getSubEntity(i)->getMaterial(), alpha);
}

Ogre::Vector3 CEntity::GetAngularVelocity()
{
    return actor ? ToOgre(actor->GetAngularVelocity()) : Ogre::Vector3::ZERO;
}

Ogre::Quaternion CEntity::GetOrientation()
{
    if (actor)
        return ToOgre(actor->GetGlobalOrientation());
    if (sceneNode)
        return sceneNode->getOrientation();
    return Ogre::Quaternion::IDENTITY;
}

Ogre::Vector3 CEntity::GetPosition()
{
    // The actor's position is preferred because the node only catches up in SyncFromPhysics.
    if (actor)
        return ToOgre(actor->GetGlobalPosition());
    if (sceneNode)
        return sceneNode->getPosition();
    return Ogre::Vector3::ZERO;
}

void CEntity::SetHidden(bool hide)
{
    // Hiding also turns collision off. A later SetCollisionEnabled(true) on its own would make the
    // entity solid again while it stays invisible.
    SetCollisionEnabled(!hide);
    if (ogreEntity)
        ogreEntity->setVisible(!hide);
    hidden = hide;
}

void CEntity::SetCollisionIndex(int index)
{
    collisionIndex = index;
}

Ogre::Vector3 CEntity::GetCenterPosition()
{
    // The mesh centre is turned by the entity's orientation before it is added. With a centre of
    // (0, 1, 0), a position of (5, 0, 0) and a quarter turn about +Z, the result is (4, 0, 0). The
    // node's scale plays no part.
    if (ogreEntity && sceneNode)
        return GetPosition() + GetOrientation() * ogreEntity->getMesh()->getBounds().getCenter();
    return GetPosition();
}

void CEntity::SetCenterPosition(const Ogre::Vector3& position)
{
    // The reverse of GetCenterPosition, using the present orientation. When both are to change,
    // set the orientation first, or the centre will swing away from the requested point.
    if (ogreEntity && sceneNode)
        SetPosition(position - GetOrientation() * ogreEntity->getMesh()->getBounds().getCenter());
    else
        SetPosition(position);
}

void CEntity::SetOrientation(const Ogre::Quaternion& orientation)
{
    if (actor)
        actor->SetGlobalOrientation(ToPhys(orientation));
    if (sceneNode)
        sceneNode->setOrientation(orientation);
}

void CEntity::SetAngularVelocity(const Ogre::Vector3& velocity)
{
    if (actor)
        actor->SetAngularVelocity(ToPhys(velocity));
}

void CEntity::AddVelocity(const Ogre::Vector3& velocity)
{
    SetLinearVelocity(GetLinearVelocity() + velocity);
}

void CEntity::SetGroup(int group)
{
    if (actor)
        actor->SetGroup(group);
}

// The entity takes over the actor and releases it when another replaces it or null is passed.
// Passing the actor it already holds keeps that actor.
void CEntity::SetActor(phys::Actor* newActor)
{
    // The old actor forgets its entity before it goes, so no report of this step reaches us
    // through it.
    if (actor && actor != newActor)
        ReleaseActor(actor);
    actor = newActor;
    if (actor)
        actor->userData = this;
}

void CEntity::SetInScene(bool in)
{
    Ogre::SceneManager* sceneManager = GetSceneManager();
    if (!sceneNode || !sceneManager)
        return;
    Ogre::SceneNode* root = sceneManager->getRootSceneNode();
    // Only a node directly under the root counts as in the scene. One under another parent is
    // moved to the root when put in, and left where it is when taken out. Removal detaches the
    // node without destroying it, so it can be added again.
    bool isIn = sceneNode->getParent() == root;
    if (in && !isIn)
    {
        if (sceneNode->getParent())
            sceneNode->getParent()->removeChild(sceneNode);
        root->addChild(sceneNode);
    }
    else if (!in && isIn)
        root->removeChild(sceneNode);
}

void CEntity::UpdateLighting()
{
    // Baked light reaches moving things through the voxel light map: in full shadow they keep a
    // fifth of their brightness.
    CGame* game = CGame::getSingletonPtr();
    if (!ogreEntity || !game || game->shadowType != SHADOW_STATIC)
        return;
    const CVoxelLightMap* voxels = CVoxelLightMap::getSingletonPtr();
    const float factor = voxels ? voxels->GetLightFactor(GetCenterPosition()) : 1.0f;
    // Full light gives 1, half light 0.6 and full shadow 0.2. Without a voxel light map the factor
    // is 1, so the entity is drawn fully lit.
    const float b = factor * 0.8f + 0.2f;
    for (unsigned i = 0; i < ogreEntity->getNumSubEntities(); ++i)
    {
        const Ogre::MaterialPtr& material = ogreEntity->getSubEntity(i)->getMaterial();
        Ogre::Technique* technique = material ? material->getTechnique("Default") : nullptr;
        if (!technique || technique->getNumPasses() == 0)
            continue;
        Ogre::Pass* pass = technique->getPass(0);
        // The pass keeps its own alpha, so relighting doesn't undo a transparency set earlier.
        pass->setDiffuse(Ogre::ColourValue(b, b, b, pass->getDiffuse().a));
    }
}

void CEntity::SyncRagdollBones()
{
    if (!sceneNode)
        return;
    // The actors' orientations are in world space; this inverse brings them into the node's space,
    // where the skeleton lives.
    const Ogre::Quaternion n = sceneNode->getOrientation().Inverse();
    for (RAGDOLL_BONE& r : ragdollBones)
    {
        if (!r.actor || !r.bone)
            continue;
        const Ogre::Quaternion a = ToOgre(r.actor->GetGlobalOrientation());
        // The turn the actor has made since its stored reference orientation. A reference of 30
        // degrees about +Y and a present 75 give 45, which is then applied to the bone's own
        // reference orientation.
        const Ogre::Quaternion delta = a * r.actorOrientation.Inverse();
        Ogre::Quaternion l;
        // A bone's orientation is relative to its parent, so the parent's is taken out. The parent
        // must come earlier in ragdollBones, or the child is computed from the parent's previous
        // orientation.
        if (r.bone->getParent())
            l = r.bone->getParent()->_getDerivedOrientation().Inverse() * n;
        else
        {
            l = n;
            // A bone without a parent carries the whole body: the node is placed so that this
            // bone's position, turned by the node, lands on the actor.
            sceneNode->setPosition(ToOgre(r.actor->GetGlobalPosition()) -
                                   sceneNode->getOrientation() * r.bone->getPosition());
        }
        r.bone->setOrientation(l * (delta * r.boneOrientation));
    }
}

void CEntity::CreateOgreEntity(const std::string& meshName, bool cloneMaterials, bool themedBlockMesh)
{
    Ogre::SceneManager* sceneManager = GetSceneManager();
    if (!sceneManager)
        return;
    if (ogreEntity)
    {
        // Only the engine entity is replaced; the scene node is kept, and with it the position and
        // orientation. Clones made for the old entity stay listed until the destructor removes
        // them.
        sceneManager->destroyEntity(ogreEntity);
        ogreEntity = nullptr;
    }
    // Ogre refuses a second entity or material of the same name, so each creation uses up a new
    // number.
    const int number = ++entityCounter;
    const std::string name = "Entity-" + std::to_string(number);
    CGame* game = CGame::getSingletonPtr();
    if (themedBlockMesh && game)
        ogreEntity = game->CreateBlockEntity(name, meshName, sceneManager);
    else
        ogreEntity = sceneManager->createEntity(name, meshName);
    // Own copies let SetAlpha and UpdateLighting change this entity without touching others that
    // use the same mesh. They are recorded because the destructor must remove them from the
    // material manager.
    if (cloneMaterials)
        for (unsigned i = 0; i < ogreEntity->getNumSubEntities(); ++i)
        {
            Ogre::SubEntity* sub = ogreEntity->getSubEntity(i);
            Ogre::MaterialPtr clone =
                sub->getMaterial()->clone("cloned" + std::to_string(number) + "-" + std::to_string(i));
            sub->setMaterial(clone);
            clonedMaterials.push_back(clone);
        }
    if (!sceneNode)
        sceneNode = sceneManager->getRootSceneNode()->createChildSceneNode(Ogre::Vector3::ZERO);
    sceneNode->attachObject(ogreEntity);
}

void CEntity::CookTriangleMeshShape()
{
    CPhysics* physics = CPhysics::getSingletonPtr();
    phys::TriangleMesh* mesh = (physics && ogreEntity) ? physics->CookMesh(ogreEntity->getMesh()) : nullptr;
    // Each call adds a mesh, and earlier ones are held until the destructor even though SetActor
    // has replaced their actor.
    if (mesh)
        triangleMeshes.push_back(mesh);
    // When nothing could be cooked the old actor is released as well, leaving the entity without
    // collision.
    SetActor(mesh ? physics->CreateTriangleMeshActor(mesh, this) : nullptr);
}

int CEntity::GetTriangleCount() const
{
    if (!ogreEntity)
        return 0;
    size_t indices = 0;
    const Ogre::MeshPtr& mesh = ogreEntity->getMesh();
    for (unsigned short i = 0; i < mesh->getNumSubMeshes(); ++i)
        if (mesh->getSubMesh(i)->indexData)
            indices += mesh->getSubMesh(i)->indexData->indexCount;
    // Three indices make a triangle, which holds for triangle lists: submeshes of 36 and 12
    // indices give 16. Submeshes without index data add nothing.
    return static_cast<int>(indices / 3);
}
