// The light-map baker: bakes, caches and reloads the light maps of the world's surfaces.
#pragma once

#include "app/ManagerSingleton.h"
#include "world/LightMapLayout.h"

#include <OgreMovableObject.h>
#include <OgreSceneManager.h>

#include <boost/shared_ptr.hpp>

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace Ogre
{
class SubEntity;
class SubMesh;
}

class CCustomLightShadowCameraSetup;
class CTextureCompositor;

// Bakes the static lighting of a map into light-map pages with the engine's own shadow rendering and
// binds them to the world's meshes: each queued sub-entity gets a rectangle on a page, its second
// coordinate set is rewritten to address that rectangle, and its material is replaced by a clone that
// multiplies the page into the colour. One page per call, from the front of the loading queue's work
// queue; given a texture name, the same routine binds a page read from the cache without rendering.
// Created by CGame at start-up; without a render system (the dedicated server) it makes no render
// target, camera or compositor and bakes nothing. Released before the engine root at shutdown.
class CLightBaker : public Ogre::MovableObject::Listener,
                    public Ogre::SceneManager::Listener,
                    public ManagerSingleton<CLightBaker>
{
public:
    CLightBaker();
    ~CLightBaker() override;

    // Bakes (empty name) or binds (a page texture's name) one page from the front of the queue and
    // removes every entry it consumed. Without a render target a bake consumes the whole queue.
    void BakeLightMapPage(std::deque<Ogre::SubEntity*>& work, const std::string& textureName);
    // Removes the pages and the baked materials made since the last call.
    void ClearLightMaps();
    // The cache file of a key ("<map>-<theme>") in the world's cache directory.
    bool SaveLightMapCache(const std::string& key);
    // Binds the cached pages to the queued surfaces (the queue itself is left as it is) and replaces
    // the voxel volume; false, with nothing changed, when the file is missing, damaged or stale.
    bool LoadLightMapCache(const std::string& key, const std::deque<Ogre::SubEntity*>& work);

    // Whether pages can be rendered here (a render system and the bake target exist).
    bool CanBake() const { return bakeTarget != nullptr; }
    const std::vector<std::string>& GetLightMapPages() const { return lightMapPages; }
    const std::vector<std::string>& GetBakedMaterials() const { return bakedMaterials; }

    // The rule of the engine's callbacks while a page bakes: during the shadow pass the casters (bit 2
    // of the visibility flags) render; otherwise only the entity being baked does.
    static bool ShouldRender(bool renderingShadowTextures, Ogre::uint32 visibilityFlags, bool isBakingParent);
    // The side of the square rectangle of a sub-entity, from its parent's local box.
    int GetLightMapSize(const Ogre::SubEntity* subEntity) const;
    // Whether the vertex data a sub-entity draws from has a second coordinate set.
    static bool HasLightMapCoordinates(const Ogre::SubEntity* subEntity);
    // Rewrites the second coordinate set of the sub-mesh's vertex data into the rectangle; false
    // without such a set.
    bool RemapLightMapUVs(Ogre::SubMesh* subMesh, const Ogre::Vector2& min, const Ogre::Vector2& max);
    // A clone "BakedLightMapMaterial/N" of the material showing the page on the second coordinate
    // set; the given name when there is no such material or it has no technique "Default" with a pass.
    std::string CreateBakedMaterial(const std::string& materialName, const std::string& pageTexture);
    // The planner's view of a queue.
    std::vector<LIGHTMAP_REQUEST> MakeRequests(const std::deque<Ogre::SubEntity*>& work) const;

    bool objectRendering(const Ogre::MovableObject* object, const Ogre::Camera* camera) override;
    void shadowTexturesUpdated(size_t numberOfShadowTextures) override;
    void shadowTextureCasterPreViewProj(Ogre::Light* light, Ogre::Camera* camera, size_t iteration) override;

    float texelsPerUnit = 2.0f;     // light-map texels per world unit
    int maxLightMapSize = 1024;     // side of a page in texels

private:
    void SetUpBakeTarget();
    void BeginBake();
    void EndBake();
    // Shows only the surfaces of the entity being baked that render now (only), or all of them again.
    void ShowBakingGroupOnly(bool only);
    // Creates a page texture from A8R8G8B8 texels; its name.
    std::string CreatePageTexture(const std::vector<unsigned char>& texels);

    bool renderingShadowTextures = false;
    Ogre::Entity* bakingEntity = nullptr;             // the entity whose surfaces render into the page
    std::set<Ogre::SubEntity*> bakingGroup;           // its surfaces that render now
    CCustomLightShadowCameraSetup* shadowCameraSetup = nullptr;   // owned by the scene manager
    Ogre::ShadowCameraSetupPtr savedShadowCameraSetup;
    bool savedRenderBackFaces = false;
    Ogre::ShadowTechnique savedShadowTechnique = Ogre::SHADOWTYPE_NONE;
    Ogre::ShadowTextureConfigList savedShadowTextures;
    std::vector<std::string> lightMapPages;    // in creation order, the order the cache keeps
    std::vector<std::string> bakedMaterials;
    boost::shared_ptr<CTextureCompositor> compositor;
    Ogre::SceneManager* sceneManager = nullptr;
    Ogre::RenderTarget* bakeTarget = nullptr;
    Ogre::Camera* bakeCamera = nullptr;
};
