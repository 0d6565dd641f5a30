// Player skeleton preparation, animation tables, scene set-up and block meshes.
#include "app/Game.h"

#include "world/World.h"

#include <Ogre.h>
#include <OgreShadowCameraSetupFocused.h>

namespace
{
// Each function that loads this name gets the same mesh from the manager, and so the same
// skeleton; their changes to its animations add up.
const char* const kPlayerMesh = "player.mesh";

// One track of a procedural animation: key angles in degrees at 0, 0.25, 0.5 and 1.0;
// NAN means a key without rotation.
struct PROCEDURAL_TRACK
{
    const char* animation;
    const char* bone;
    // Need not be of unit length; CreateWeaponAnimations normalises it.
    Ogre::Vector3 axis;
    float keys[4];
};

// NAN never compares equal, even to itself, so it has to be tested with isnan and not with ==.
const float kNoRotation = NAN;
// Pairs by index with PROCEDURAL_TRACK::keys; the last time equals the length given to
// createAnimation.
const float kKeyTimes[4] = {0.0f, 0.25f, 0.5f, 1.0f};

// Values between keys are interpolated, and a key without rotation is the neutral pose.
// WeaponRotation therefore stays neutral up to 0.5 and stands at -45 degrees at 0.75. A bone may
// appear only once per animation, since createNodeTrack refuses a second track with the same
// handle.
const PROCEDURAL_TRACK kProceduralTracks[] = {
    {"WeaponRotation", "poignet_gauche", Ogre::Vector3(0, 0, 1), {kNoRotation, kNoRotation, kNoRotation, -90}},
    {"WeaponRotation", "poignet_droite", Ogre::Vector3(0, 0, 1), {kNoRotation, kNoRotation, kNoRotation, -90}},
    {"WeaponElevation", "vertebre_2", Ogre::Vector3(0, 0, 1), {7.5f, 7.5f, kNoRotation, -15}},
    {"WeaponElevation", "vertebre_3", Ogre::Vector3(0, 0, 1), {7.5f, 7.5f, kNoRotation, -15}},
    {"WeaponElevation", "vertebre_4", Ogre::Vector3(0, 0, 1), {-7.5f, -7.5f, kNoRotation, 15}},
    {"WeaponElevation", "vertebre_5", Ogre::Vector3(0, 0, 1), {-7.5f, -7.5f, kNoRotation, 15}},
    {"WeaponElevation", "poignet_droite", Ogre::Vector3(0, -1, 0), {-60, -15, kNoRotation, 30}},
    {"WeaponElevation", "poignet_gauche", Ogre::Vector3(0, -1, 0), {-60, -15, kNoRotation, 30}},
};

// Animations made relative to the first key of their holding pose.
const std::pair<const char*, const char*> kRelativeAnimations[] = {
    {"firerl", "holdrl"},
    {"attackkatana", "holdkatana"},
    {"blockkatana1", "holdkatana"},
    {"blockkatana2", "holdkatana"},
    {"throwcocktail", "holdcocktail"},
    {"lightcocktail", "holdcocktail"},
    {"fireshotgun", "holdshotgun"},
    {"reloadmg1hand", "holdmg1hand"},
    {"reloadmg2hand", "holdmg2hands"},
    {"reloadshotgunstart", "holdshotgun"},
    {"reloadshotgunmiddle", "holdshotgun"},
    {"reloadshotgunend", "holdshotgun"},
    {"reloadrl", "holdrl"},
    {"fireshock", "holdshock"},
    {"smokecocktail", "holdcocktail"},
};

// Animations confined to the upper body.
const char* const kUpperBodyAnimations[] = {
    "holdmg2hands", "firemg2hands", "reloadmg2hand", "holdmg1hand", "firemg1hand", "reloadmg1hand",
    "hitfrontright", "hitfrontleft", "holdrl", "firerl", "reloadrl", "holdkatana", "blockkatana1",
    "blockkatana2", "holdcocktail", "throwcocktail", "lightcocktail", "holdshotgun", "reloadshotgunstart",
    "reloadshotgunmiddle", "reloadshotgunend", "fireshotgun", "holdshock", "fireshock"};

// Each name must exist in the player skeleton; getBone throws for an unknown one.
const char* const kLowerBodyBones[] = {"root", "hanche_gauche", "tibia_gauche", "cheville_gauche",
                                       "orteils_gauche", "end_leftfeet", "hanche_droite", "tibia_droite",
                                       "cheville_droite", "orteils_droite", "end_rightfeet"};

Ogre::MeshPtr LoadPlayerMesh(const std::string& name)
{
    // The manager returns the mesh already loaded under this name, so calling this repeatedly is
    // cheap. The two true arguments keep shadow copies of the vertex and index buffers, which lets
    // the data be read back although the hardware buffers are write-only.
    return Ogre::MeshManager::getSingleton().load(name, Ogre::RGN_DEFAULT, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
                                                  Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true, true);
}

// The skeleton of a mesh; a mesh without one is a media error like a missing bone.
Ogre::SkeletonPtr SkeletonOf(const Ogre::MeshPtr& mesh)
{
    Ogre::SkeletonPtr skeleton = mesh->getSkeleton();
    // Checked here once so that the callers can use the skeleton without testing it.
    if (!skeleton)
        OGRE_EXCEPT(Ogre::Exception::ERR_ITEM_NOT_FOUND, "Mesh " + mesh->getName() + " has no skeleton",
                    "CGame");
    return skeleton;
}
}

void CGame::CreateWeaponAnimations()
{
    Ogre::SkeletonPtr skeleton = SkeletonOf(LoadPlayerMesh(kPlayerMesh));
    for (const char* name : {"WeaponRotation", "WeaponElevation"})
    {
        // createAnimation throws when the name exists, so the old animation is removed first; this
        // lets the function run again on the same skeleton.
        if (skeleton->hasAnimation(name))
            skeleton->removeAnimation(name);
        skeleton->createAnimation(name, 1.0f);
    }
    for (const PROCEDURAL_TRACK& row : kProceduralTracks)
    {
        Ogre::Bone* bone = skeleton->getBone(row.bone);
        Ogre::Animation* animation = skeleton->getAnimation(row.animation);
        // The track is filed under the bone's handle, the same key that MakeAnimationRelative and
        // StripNodeTracks use to find tracks.
        Ogre::NodeAnimationTrack* track = animation->createNodeTrack(bone->getHandle(), bone);
        // A quaternion built from an angle and an axis is a pure rotation only if the axis has
        // unit length.
        const Ogre::Vector3 axis = row.axis.normalisedCopy();
        for (int k = 0; k < 4; ++k)
        {
            Ogre::TransformKeyFrame* key = track->createNodeKeyFrame(kKeyTimes[k]);
            // A new key frame starts with the identity rotation, so skipping NAN leaves the bone
            // in its neutral pose and keeps NAN out of the quaternion.
            if (!std::isnan(row.keys[k]))
                key->setRotation(Ogre::Quaternion(Ogre::Degree(row.keys[k]), axis));
        }
    }
}

// Rewrites the keys as differences from the first key of the reference, so the animation can be
// added on top of that pose. The change is made in place and is not repeatable: a second call
// would subtract the pose again. The two names must differ, because k0 would otherwise be altered
// while it is still in use.
void CGame::MakeAnimationRelative(const std::string& meshName, const std::string& animationName,
                                  const std::string& referenceName)
{
    Ogre::SkeletonPtr skeleton = SkeletonOf(LoadPlayerMesh(meshName));
    Ogre::Animation* animation = skeleton->getAnimation(animationName);
    Ogre::Animation* reference = skeleton->getAnimation(referenceName);
    for (const auto& entry : reference->_getNodeTrackList())
    {
        Ogre::NodeAnimationTrack* referenceTrack = entry.second;
        // Only bones with a track in both animations are converted; the other tracks of the
        // animation keep their absolute values.
        if (referenceTrack->getNumKeyFrames() == 0 || !animation->hasNodeTrack(entry.first))
            continue;
        const Ogre::TransformKeyFrame* k0 = referenceTrack->getNodeKeyFrame(0);
        const Ogre::Quaternion inverse = k0->getRotation().UnitInverse();
        Ogre::NodeAnimationTrack* track = animation->getNodeTrack(entry.first);
        for (unsigned short i = 0; i < track->getNumKeyFrames(); ++i)
        {
            Ogre::TransformKeyFrame* key = track->getNodeKeyFrame(i);
            // Translation is subtracted, scale divided and rotation multiplied by the inverse: an
            // offset of 5 over 2 becomes 3, a scale of 3 over 2 becomes 1.5, and 50 degrees over
            // 30 about the same axis becomes 20. A key equal to the reference becomes zero offset,
            // unit scale and identity.
            key->setTranslate(key->getTranslate() - k0->getTranslate());
            key->setScale(key->getScale() / k0->getScale());
            key->setRotation(inverse * key->getRotation());
        }
    }
}

void CGame::StripNodeTracks(const std::string& meshName, const std::string& animationName,
                            const std::set<unsigned short>& handles)
{
    Ogre::SkeletonPtr skeleton = SkeletonOf(LoadPlayerMesh(meshName));
    Ogre::Animation* animation = skeleton->getAnimation(animationName);
    // Bones the animation does not move have no track and are passed over. A bone whose track is
    // removed is left to whatever other animations play on it.
    for (unsigned short handle : handles)
        if (animation->hasNodeTrack(handle))
            animation->destroyNodeTrack(handle);
}

// Returns handles because node tracks are looked up by handle and not by bone name.
std::set<unsigned short> CGame::LowerBodyBones()
{
    Ogre::SkeletonPtr skeleton = SkeletonOf(LoadPlayerMesh(kPlayerMesh));
    std::set<unsigned short> handles;
    for (const char* name : kLowerBodyBones)
        handles.insert(skeleton->getBone(name)->getHandle());
    return handles;
}

void CGame::PreparePlayerAnimations()
{
    Ogre::SkeletonPtr skeleton = SkeletonOf(LoadPlayerMesh(kPlayerMesh));
    skeleton->optimiseAllAnimations(false);
    // No holding pose is itself in the first column, so each reference is still absolute when it
    // is read, whatever the order of the rows.
    for (const auto& row : kRelativeAnimations)
        MakeAnimationRelative(kPlayerMesh, row.first, row.second);
    const std::set<unsigned short> lowerBody = LowerBodyBones();
    // Must come after the relative step. "attackkatana" and "smokecocktail" keep their leg tracks,
    // and these can be made relative only while "holdkatana" and "holdcocktail" still have theirs.
    for (const char* name : kUpperBodyAnimations)
        StripNodeTracks(kPlayerMesh, name, lowerBody);
}

// Meant to run once per scene: creating "DebugMaterial" or "Light1" a second time would throw for
// the duplicate name.
void CGame::SetUpScene()
{
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    Ogre::MaterialPtr debug = materials.create("DebugMaterial", Ogre::RGN_DEFAULT);
    debug->setLightingEnabled(false);

    // Half the far distance puts the corners of the box at about 0.87 of it (0.5 times the square
    // root of 3), so they are not clipped.
    sceneManager->setSkyBox(true, "SkyBox", camera->getFarClipDistance() * 0.5f, true,
                            Ogre::Quaternion::IDENTITY, Ogre::RGN_DEFAULT);

    Ogre::MaterialPtr caster = materials.getByName("DepthShadowmap/Caster/Float");
    if (caster)
    {
        // Compiling finds out which techniques the hardware supports; only then can
        // getBestTechnique tell. Without the material or a supported technique, the shadow camera
        // and texture settings are left as they were.
        caster->compile();
        if (caster->getBestTechnique())
        {
            sceneManager->setShadowCameraSetup(Ogre::ShadowCameraSetupPtr(new Ogre::FocusedShadowCameraSetup()));
            sceneManager->setShadowFarDistance(camera->getFarClipDistance());
            sceneManager->setShadowTextureSize(1024);
            sceneManager->setShadowTextureCasterMaterial(caster);
            sceneManager->setShadowTextureSelfShadow(true);
            // One 32-bit float channel, so that the caster material can write depth with more
            // precision than an 8-bit colour channel gives.
            sceneManager->setShadowTexturePixelFormat(Ogre::PF_FLOAT32_R);
        }
    }
    // Together with the light's diffuse 0.6 this makes 1.0 on a surface that faces the light, so
    // its full colour is reached without overexposure.
    sceneManager->setAmbientLight(Ogre::ColourValue(0.4f, 0.4f, 0.4f, 1.0f));
    sceneManager->setShadowColour(Ogre::ColourValue(0.5f, 0.5f, 0.5f, 1.0f));

    Ogre::Light* light = sceneManager->createLight("Light1");
    light->setType(Ogre::Light::LT_DIRECTIONAL);
    Ogre::SceneNode* lightNode = sceneManager->getRootSceneNode()->createChildSceneNode();
    lightNode->attachObject(light);
    // The light is turned through its node, and the direction is given in world space, so it does
    // not depend on the node's own orientation.
    lightNode->setDirection(lightDirection, Ogre::Node::TS_WORLD);
    light->setDiffuseColour(0.6f, 0.6f, 0.6f);
    light->setSpecularColour(0.2f, 0.2f, 0.2f);
    light->setVisibilityFlags(0xFFFFFFFF);

    // Without a "PreviewBlock" scene manager editorSpinNode is not set here, so code that uses it
    // depends on that manager being created first.
    if (root->hasSceneManager("PreviewBlock"))
    {
        Ogre::SceneManager* preview = root->getSceneManager("PreviewBlock");
        editorSpinNode = preview->getRootSceneNode()->createChildSceneNode(Ogre::Vector3::ZERO);
        // The child sits at the centre of the spin node and turns with it, so what is attached
        // there can have its own offset without moving the axis.
        editorSpinNode->createChildSceneNode(Ogre::Vector3::ZERO);
    }
}

// Tries the selected theme, then the default one, so a theme needs to hold only the meshes it
// changes. The name returned includes the theme directory, as the "Blocks" group lists it.
std::string CGame::FindBlockMesh(const std::string& meshName)
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    const std::string selected = world->GetSelectedThemeDirectory() + "/" + meshName;
    if (groups.resourceExists("Blocks", selected))
        return selected;
    const std::string fallback = world->GetDefaultThemeDirectory() + "/" + meshName;
    if (groups.resourceExists("Blocks", fallback))
        return fallback;
    // The bare name is returned unchecked; if no such mesh exists either, the failure shows up
    // when the entity is created from it.
    return meshName;
}

Ogre::Entity* CGame::CreateBlockEntity(const std::string& entityName, const std::string& meshName,
                                       Ogre::SceneManager* manager)
{
    // A null manager means the main scene. The entity belongs to the manager that creates it and
    // must be destroyed through that one, and its name must be unique there.
    return (manager ? manager : sceneManager)->createEntity(entityName, FindBlockMesh(meshName));
}
