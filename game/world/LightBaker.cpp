// The light-map baker.
#include "world/LightBaker.h"

#include "presentation/CustomLightShadowCameraSetup.h"
#include "world/LightMapCache.h"
#include "world/TextureCompositor.h"
#include "world/VoxelLightMap.h"
#include "world/World.h"
#include "world/WorldServices.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreHardwareBufferManager.h>
#include <OgreHardwarePixelBuffer.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgreMesh.h>
#include <OgrePass.h>
#include <OgreRenderTexture.h>
#include <OgreRoot.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

#include <map>
#include <set>

namespace
{
// Turns a queue of surfaces into light-map pages, either by rendering or by binding stored texels.
// A page is planned as rectangles, the meshes' second coordinates are rewritten to match, the
// surfaces are drawn entity by entity, and cloned materials then show the result. While the bake
// target updates, Ogre calls back into the listener methods, which decide from bakingEntity,
// bakingGroup and renderingShadowTextures what is drawn. BeginBake and EndBake bracket that work,
// since both change settings of the whole scene. Loading repeats the planning of the bake, so
// stored pages meet the same rectangles if queue and sizes are unchanged.
const char* const kBakeTexture = "BakeRTT";
const char* const kBakeCamera = "BakeCam";
const char* const kBakeScheme = "Bake";
const char* const kLitProgram = "ColorBlend";
const char* const kLightMappedProgram = "ShadowColorBlend";
const char* const kLightMapSampler = "lightMap";
// Height of "BakeCam" above the world's highest point, world units.
const float kBakeCameraHeadroom = 100.0f;
// Room around the map in the view of "BakeCam", world units.
const float kBakeCameraMargin = 50.0f;
// Side of the shadow texture while a page bakes, texels.
const Ogre::uint16 kBakeShadowTextureSize = 512;

// Counters of generated names; one per process, never reset, so names stay unique.
unsigned loadedPageCounter = 0;
unsigned bakedMaterialCounter = 0;

// The coordinate check and the coordinate rewrite both pick their vertex data here, so they look
// at the same buffer. The result can be null, and callers test it.
Ogre::VertexData* DrawnVertexData(const Ogre::SubMesh* subMesh)
{
    return subMesh->useSharedVertices ? subMesh->parent->sharedVertexData : subMesh->vertexData;
}

// The bake viewport asks for this scheme, so a material qualifies as soon as one of its techniques
// carries it. A null material counts as having none.
bool HasBakeTechnique(const Ogre::MaterialPtr& material)
{
    if (!material)
        return false;
    for (Ogre::Technique* technique : material->getTechniques())
        if (technique->getSchemeName() == kBakeScheme)
            return true;
    return false;
}

// A page texture read for the cache writer: its texels as A8R8G8B8 rows.
class TexturePageRows : public LightMapPageRows
{
public:
    explicit TexturePageRows(const Ogre::TexturePtr& texture)
    {
        // Without a texture or buffer the page stays 0 by 0 and GetRow returns null.
        if (!texture || !texture->getBuffer())
            return;
        width = static_cast<int>(texture->getWidth());
        height = static_cast<int>(texture->getHeight());
        texels.resize(size_t(width) * size_t(height) * 4);
        // Ogre converts to the format of the box while copying, so the rows have four bytes per
        // texel whatever format the page texture has.
        texture->getBuffer()->blitToMemory(
            Ogre::PixelBox(width, height, 1, Ogre::PF_A8R8G8B8, texels.data()));
    }
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int GetFormat() const override { return Ogre::PF_A8R8G8B8; }
    const unsigned char* GetRow(int y) override
    {
        // Rows are packed without padding: in a page 1024 texels wide, row 2 starts at byte 2 *
        // 1024 * 4 = 8192.
        return texels.empty() ? nullptr : texels.data() + size_t(y) * size_t(width) * 4;
    }

private:
    int width = 0, height = 0;
    std::vector<unsigned char> texels;
};
}

CLightBaker::CLightBaker()
{
    RegisterSingleton(this);
    SetUpBakeTarget();
}

CLightBaker::~CLightBaker()
{
    ClearLightMaps();
    compositor.reset();
    savedShadowCameraSetup.reset();
}

void CLightBaker::SetUpBakeTarget()
{
    WorldServices& services = WorldServices::Get();
    sceneManager = services.GetSceneManager();
    // Returning here leaves bakeTarget null, which CanBake reports and the bake, save and load
    // paths test first.
    if (services.IsDedicated() || !sceneManager || !Ogre::Root::getSingletonPtr() ||
        !Ogre::Root::getSingleton().getRenderSystem())
        return;
    Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
        kBakeTexture, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, maxLightMapSize, maxLightMapSize, 0, Ogre::PF_A8R8G8B8,
        Ogre::TU_RENDERTARGET);
    Ogre::RenderTarget* target = texture->getBuffer() ? texture->getBuffer()->getRenderTarget() : nullptr;
    if (!target)
        return;
    bakeCamera = sceneManager->createCamera(kBakeCamera);
    Ogre::SceneNode* node = sceneManager->getRootSceneNode()->createChildSceneNode("BakeCamNode");
    node->attachObject(bakeCamera);
    // Looking straight down, x along +X and up along -Z.
    node->setOrientation(Ogre::Quaternion(Ogre::Vector3::UNIT_X, Ogre::Vector3::NEGATIVE_UNIT_Z, Ogre::Vector3::UNIT_Y));
    // A provisional view. BeginBake sets position, window, aspect ratio and clip distances again
    // from the size of the map.
    node->setPosition(50.0f, 150.0f, 50.0f);
    bakeCamera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
    bakeCamera->setFOVy(Ogre::Degree(90.0f));
    bakeCamera->setAspectRatio(1.0f);
    bakeCamera->setNearClipDistance(1.0f);
    bakeCamera->setFarClipDistance(5000.0f);
    bakeCamera->setNearClipDistance(50.0f);
    bakeCamera->setOrthoWindow(100.0f, 100.0f);

    Ogre::Viewport* viewport = target->addViewport(bakeCamera);
    viewport->setOverlaysEnabled(false);
    viewport->setSkiesEnabled(false);
    viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 0));
    viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
    viewport->setMaterialScheme(kBakeScheme);
    // Without this Ogre would redraw the target with every frame; now it renders only when update
    // is called on it.
    target->setAutoUpdated(false);
    target->update();
    // Set only once camera and viewport exist, so CanBake stays false after either early return
    // above.
    bakeTarget = target;

    compositor.reset(new CTextureCompositor(maxLightMapSize, maxLightMapSize));
    compositor->AddPass("FillInvalidPixelsExpand");
    compositor->AddPass("BoxBlur");
}

// In the shadow pass isBakingParent is ignored, so neighbouring entities can cast onto the one
// being baked. Only the bit of value 2 counts there: flags 6 render (6 & 2 = 2), flags 5 do not.
bool CLightBaker::ShouldRender(bool shadowPass, Ogre::uint32 visibilityFlags, bool isBakingParent)
{
    if (shadowPass)
        return (visibilityFlags & 2u) != 0;
    return isBakingParent;
}

// The box is the parent's, so all sub-entities of one entity ask for the same side. It is a local
// box, so the scale of the scene node has no part in it.
int CLightBaker::GetLightMapSize(const Ogre::SubEntity* subEntity) const
{
    return LightMapSide(subEntity->getParent()->getBoundingBox().getSize(), texelsPerUnit, maxLightMapSize);
}

bool CLightBaker::HasLightMapCoordinates(const Ogre::SubEntity* subEntity)
{
    // The cast only serves to reach getSubMesh; nothing is modified.
    const Ogre::VertexData* data = DrawnVertexData(const_cast<Ogre::SubEntity*>(subEntity)->getSubMesh());
    // Ogre counts coordinate sets from zero, so index 1 is the second set.
    return data && data->vertexDeclaration->findElementBySemantic(Ogre::VES_TEXTURE_COORDINATES, 1);
}

// Requests keep the order of the queue, one per entry, so an entry number in the plan is also an
// index into the queue.
std::vector<LIGHTMAP_REQUEST> CLightBaker::MakeRequests(const std::deque<Ogre::SubEntity*>& work) const
{
    std::vector<LIGHTMAP_REQUEST> requests;
    requests.reserve(work.size());
    for (const Ogre::SubEntity* subEntity : work)
        requests.push_back(LIGHTMAP_REQUEST{GetLightMapSize(subEntity), HasLightMapCoordinates(subEntity)});
    return requests;
}

// The rewrite happens in place on the mesh's own vertices, and the old coordinates are not kept.
// Another call would start from the values this one left behind.
bool CLightBaker::RemapLightMapUVs(Ogre::SubMesh* subMesh, const Ogre::Vector2& min, const Ogre::Vector2& max)
{
    Ogre::VertexData* data = DrawnVertexData(subMesh);
    const Ogre::VertexElement* element =
        data ? data->vertexDeclaration->findElementBySemantic(Ogre::VES_TEXTURE_COORDINATES, 1) : nullptr;
    // The loop below reads and writes exactly two floats per vertex, so a second set of another
    // type is refused before anything is touched.
    if (!element || element->getType() != Ogre::VET_FLOAT2)
        return false;
    Ogre::VertexBufferBinding* binding = data->vertexBufferBinding;
    Ogre::HardwareVertexBufferSharedPtr buffer = binding->getBuffer(element->getSource());
    if (!buffer->hasShadowBuffer() && (buffer->getUsage() & Ogre::HBU_DETAIL_WRITE_ONLY))
    {
        // A buffer the GPU alone keeps cannot be read back: a copy with a system-memory shadow
        // replaces it, once.
        Ogre::HardwareVertexBufferSharedPtr shadowed = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            buffer->getVertexSize(), buffer->getNumVertices(), buffer->getUsage(), true);
        shadowed->copyData(*buffer);
        // Whole vertices were copied and the source index stays the same, so the other elements in
        // this buffer are still found through the unchanged declaration.
        binding->setBinding(element->getSource(), shadowed);
        buffer = shadowed;
    }
    // A normal lock, because the old coordinates are read and the rest of each vertex must
    // survive. A discarding lock would lose both.
    unsigned char* base = static_cast<unsigned char*>(buffer->lock(Ogre::HardwareBuffer::HBL_NORMAL));
    const size_t stride = buffer->getVertexSize();
    for (size_t v = 0; v < data->vertexCount; ++v)
    {
        float* uv = nullptr;
        // The vertices in use may begin part-way into the buffer: with vertexStart 10 and a stride
        // of 32, vertex 2 begins at byte (10 + 2) * 32 = 384. Ogre then adds the element's own
        // offset.
        element->baseVertexPointerToElement(base + (data->vertexStart + v) * stride, &uv);
        const Ogre::Vector2 mapped = RemapLightMapUV(Ogre::Vector2(uv[0], uv[1]), min, max, maxLightMapSize);
        uv[0] = mapped.x;
        uv[1] = mapped.y;
    }
    buffer->unlock();
    return true;
}

std::string CLightBaker::CreateBakedMaterial(const std::string& materialName, const std::string& pageTexture)
{
    const std::string name = "BakedLightMapMaterial/" + std::to_string(++bakedMaterialCounter);
    Ogre::MaterialPtr source = Ogre::MaterialManager::getSingleton().getByName(materialName);
    if (!source)
        return materialName;
    Ogre::MaterialPtr clone = source->clone(name);
    // Recorded before the technique is checked, so ClearLightMaps also removes a clone that turns
    // out to be unusable.
    bakedMaterials.push_back(name);
    Ogre::Technique* technique = clone->getTechnique("Default");
    if (!technique || technique->getNumPasses() == 0)
        return materialName;
    Ogre::Pass* pass = technique->getPass(0);
    // The page supplies the light from here on, so the pass must not add its own.
    pass->setLightingEnabled(false);
    // The new unit goes behind the existing ones; the sampler index set further down relies on it
    // being the last.
    Ogre::TextureUnitState* unit = pass->createTextureUnitState();
    // Bound by pointer: the material's group may not see the default group's textures by name.
    Ogre::TexturePtr page = Ogre::TextureManager::getSingleton().getByName(pageTexture, Ogre::RGN_DEFAULT);
    if (page)
        unit->setTexture(page);
    else
        unit->setTextureName(pageTexture);
    // Set 1 is the one RemapLightMapUVs rewrote to address the page.
    unit->setTextureCoordSet(1);
    unit->setColourOperation(Ogre::LBO_MODULATE);
    // Source 1 is the alpha of the stages before, so the page's alpha does not alter the surface's
    // transparency.
    unit->setAlphaOperation(Ogre::LBX_SOURCE1, Ogre::LBS_CURRENT, Ogre::LBS_CURRENT, 1.0f, 1.0f, 0.0f);
    // Clamping keeps filtering at the page border from picking up texels of the opposite edge.
    unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
    // Only this fragment program is exchanged; a pass with another one, or none, keeps what it
    // has.
    if (pass->hasFragmentProgram() && pass->getFragmentProgramName() == kLitProgram)
    {
        // The lit look's parameters ("BlendColor", "Highlight", the shade) carry over.
        pass->setFragmentProgram(kLightMappedProgram, false);
        Ogre::GpuProgramParametersSharedPtr params = pass->getFragmentProgramParameters();
        // The name is looked up first because setNamedConstant by default throws for an unknown
        // one. The value is the unit's index: with two units before, there are now three, and 3 -
        // 1 = 2 is the new one.
        if (params && params->_findNamedConstantDefinition(kLightMapSampler))
            params->setNamedConstant(kLightMapSampler, static_cast<int>(pass->getNumTextureUnitStates() - 1));
    }
    return name;
}

// Planning, rewriting coordinates and swapping materials are the same for a rendered and a stored
// page; only the drawing drops out. A stored page therefore fits only if queue order,
// texelsPerUnit and maxLightMapSize are those of the bake.
void CLightBaker::BakeLightMapPage(std::deque<Ogre::SubEntity*>& work, const std::string& textureName)
{
    const bool baking = textureName.empty();
    if (work.empty())
        return;
    if (baking && !CanBake())
    {
        // Nothing renders here: the surfaces go unlit, as when baking is skipped.
        work.clear();
        return;
    }
    // The rectangles refer to queue entries by index, so the queue must stay untouched until the
    // erase at the end.
    const LIGHTMAP_PAGE_PLAN plan = PlanLightMapPage(MakeRequests(work), 0, maxLightMapSize);
    if (baking)
        BeginBake();
    Ogre::Viewport* viewport = baking ? bakeTarget->getViewport(0) : nullptr;
    // Clearing is on for the first entity drawn and switched off after it, so later entities add
    // to the page instead of wiping it.
    if (viewport)
        viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
    std::set<std::string> materials;
    std::vector<Ogre::SubEntity*> placed;
    for (const LIGHTMAP_RECT& rect : plan.rects)
    {
        Ogre::SubEntity* subEntity = work[rect.entry];
        // Without usable coordinates the surface is left out of placed: it is not drawn and keeps
        // its material.
        if (!RemapLightMapUVs(subEntity->getSubMesh(), rect.min, rect.max))
            continue;
        placed.push_back(subEntity);
        materials.insert(subEntity->getMaterialName());
    }
    // The surfaces of one entity that follow each other on the page render together: each lands in
    // its own rectangle through its own coordinates, under one shadow texture for their entity.
    for (size_t first = 0; baking && first < placed.size();)
    {
        Ogre::Entity* parent = placed[first]->getParent();
        size_t end = first;
        bakingGroup.clear();
        for (; end < placed.size() && placed[end]->getParent() == parent; ++end)
        {
            // A surface without the receiver would draw with its screen technique; the fill pass
            // covers its rectangle instead.
            if (HasBakeTechnique(placed[end]->getMaterial()))
                bakingGroup.insert(placed[end]);
        }
        // Advanced before the check below, or a run with nothing to draw would repeat forever.
        first = end;
        if (bakingGroup.empty())
            continue;
        if (shadowCameraSetup)
            shadowCameraSetup->SetBounds(parent->getWorldBoundingBox(true));
        // Must be set before the update, because objectRendering compares against it while the
        // target renders.
        bakingEntity = parent;
        bakeTarget->update();
        // The callback hid the entity's other surfaces during the update. They must be shown again
        // while bakingEntity is still set, since ShowBakingGroupOnly does nothing without it.
        ShowBakingGroupOnly(false);
        viewport->setClearEveryFrame(false);
        bakingEntity = nullptr;
        bakingGroup.clear();
    }
    const std::string page = baking ? compositor->Composite(kBakeTexture) : textureName;
    lightMapPages.push_back(page);
    // One clone per distinct material and page: five surfaces using two materials need two clones.
    std::map<std::string, std::string> replacements;
    for (const std::string& material : materials)
        replacements[material] = CreateBakedMaterial(material, page);
    // Only surfaces that got a rectangle show the page.
    for (Ogre::SubEntity* subEntity : placed)
    {
        // CreateBakedMaterial gives back the old name when it has no usable clone; such surfaces
        // are left alone.
        const auto found = replacements.find(subEntity->getMaterialName());
        if (found != replacements.end() && found->second != subEntity->getMaterialName())
            subEntity->setMaterialName(found->second, Ogre::MaterialManager::getSingleton()
                                                          .getByName(found->second)
                                                          ->getGroup());
    }
    work.erase(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(plan.consumed));
    if (baking)
        EndBake();
}

// Saves the shadow settings before changing them. Each call needs a matching EndBake, or the scene
// keeps the bake's settings and listeners. It relies on a bake camera, so callers check CanBake
// first.
void CLightBaker::BeginBake()
{
    savedShadowCameraSetup = sceneManager->getShadowCameraSetup();
    savedRenderBackFaces = sceneManager->getShadowCasterRenderBackFaces();
    savedShadowTechnique = sceneManager->getShadowTechnique();
    shadowCameraSetup = new CCustomLightShadowCameraSetup();
    // The shared pointer handed over here owns the setup. The raw member is only for SetBounds and
    // is valid until EndBake puts the old setup back.
    sceneManager->setShadowCameraSetup(Ogre::ShadowCameraSetupPtr(shadowCameraSetup));
    sceneManager->setShadowCasterRenderBackFaces(false);
    sceneManager->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    // The shadow camera covers one entity at a time: a smaller shadow texture still gives several of
    // its texels per light-map texel, at a fraction of the fill.
    savedShadowTextures = sceneManager->getShadowTextureConfigList();
    for (size_t i = 0; i < savedShadowTextures.size(); ++i)
    {
        Ogre::ShadowTextureConfig config = savedShadowTextures[i];
        config.width = config.height = kBakeShadowTextureSize;
        sceneManager->setShadowTextureConfig(i, config);
    }

    // The whole map in view, from above everything: objects outside the frustum are culled before
    // the listener is asked.
    CWorld& world = CWorld::getSingleton();
    const float w = std::max(1.0f, world.GetWidth() * world.GetSquareSize());
    const float h = std::max(1.0f, world.GetHeight() * world.GetSquareSize());
    // Example: a map of 256 by 512 units with its highest point at 40 puts the camera at max(128,
    // 40) + 100 = 228. The window becomes 356 by 612, and the far distance of 328 reaches down to
    // height -100.
    const float top = std::max(w / 2.0f, world.GetHighestPoint()) + kBakeCameraHeadroom;
    // A margin keeps the outer walls and the border strips off the frustum's edges.
    bakeCamera->setAspectRatio((w + 2.0f * kBakeCameraMargin) / (h + 2.0f * kBakeCameraMargin));
    bakeCamera->setOrthoWindow(w + 2.0f * kBakeCameraMargin, h + 2.0f * kBakeCameraMargin);
    bakeCamera->getParentSceneNode()->setPosition(w / 2.0f, top, h / 2.0f);
    bakeCamera->setNearClipDistance(1.0f);
    bakeCamera->setFarClipDistance(top + kBakeCameraHeadroom);

    // The scene listener learns when shadow textures render; the listener on each entity decides
    // whether that entity is drawn.
    sceneManager->addListener(this);
    for (const auto& entry : sceneManager->getMovableObjects("Entity"))
        entry.second->setListener(this);
}

void CLightBaker::EndBake()
{
    sceneManager->setShadowCameraSetup(savedShadowCameraSetup);
    sceneManager->setShadowCasterRenderBackFaces(savedRenderBackFaces);
    sceneManager->setShadowTechnique(savedShadowTechnique);
    for (size_t i = 0; i < savedShadowTextures.size(); ++i)
        sceneManager->setShadowTextureConfig(i, savedShadowTextures[i]);
    savedShadowTextures.clear();
    sceneManager->removeListener(this);
    // An entity whose listener was changed in the meantime keeps its new one.
    for (const auto& entry : sceneManager->getMovableObjects("Entity"))
        if (entry.second->getListener() == this)
            entry.second->setListener(nullptr);
    // Putting the old setup back released the scene manager's hold on the bake's setup, so the raw
    // pointer must not outlive this point.
    shadowCameraSetup = nullptr;
    savedShadowCameraSetup.reset();
    savedRenderBackFaces = false;
    renderingShadowTextures = false;
}

bool CLightBaker::objectRendering(const Ogre::MovableObject* object, const Ogre::Camera*)
{
    const bool isBakingParent = bakingEntity && object == bakingEntity;
    // Ogre asks before the entity queues its surfaces, so hiding some here works for this very
    // render. The shadow pass is exempt: there the whole entity casts, so its hidden surfaces
    // still shadow the visible ones.
    if (isBakingParent && !renderingShadowTextures)
        ShowBakingGroupOnly(true);
    return ShouldRender(renderingShadowTextures, object->getVisibilityFlags(), isBakingParent);
}

// Ogre calls this once the shadow textures are done, so what follows counts as the main pass.
void CLightBaker::shadowTexturesUpdated(size_t)
{
    renderingShadowTextures = false;
}

// Called before the casters of each shadow texture are drawn. The flag then stays set until
// shadowTexturesUpdated.
void CLightBaker::shadowTextureCasterPreViewProj(Ogre::Light*, Ogre::Camera*, size_t)
{
    renderingShadowTextures = true;
}

void CLightBaker::ShowBakingGroupOnly(bool only)
{
    if (!bakingEntity)
        return;
    for (unsigned i = 0; i < bakingEntity->getNumSubEntities(); ++i)
    {
        Ogre::SubEntity* subEntity = bakingEntity->getSubEntity(i);
        subEntity->setVisible(!only || bakingGroup.count(subEntity) != 0);
    }
}

// Both managers may already be gone, hence the pointer checks. The lists are emptied either way,
// so a repeated call finds nothing to do.
void CLightBaker::ClearLightMaps()
{
    Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr();
    Ogre::MaterialManager* materials = Ogre::MaterialManager::getSingletonPtr();
    for (const std::string& page : lightMapPages)
        if (textures && textures->resourceExists(page, Ogre::RGN_DEFAULT))
            textures->remove(page, Ogre::RGN_DEFAULT);
    lightMapPages.clear();
    // The clones point at the pages just removed: they go too.
    for (const std::string& material : bakedMaterials)
        if (materials)
            if (Ogre::MaterialPtr m = materials->getByName(material))
                materials->remove(m);
    bakedMaterials.clear();
}

std::string CLightBaker::CreatePageTexture(const std::vector<unsigned char>& texels)
{
    const std::string name = "LoadedLightMap-" + std::to_string(++loadedPageCounter);
    Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
        name, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, maxLightMapSize, maxLightMapSize, 0, Ogre::PF_A8R8G8B8,
        Ogre::TU_DEFAULT);
    // The box carries no length, so texels must hold side * side * 4 bytes, 4194304 for a side of
    // 1024. The cache reader delivers exactly that. The cast is needed by the box's constructor;
    // the blit only reads.
    texture->getBuffer()->blitFromMemory(Ogre::PixelBox(maxLightMapSize, maxLightMapSize, 1, Ogre::PF_A8R8G8B8,
                                                        const_cast<unsigned char*>(texels.data())));
    return name;
}

bool CLightBaker::SaveLightMapCache(const std::string& key)
{
    CWorld* world = CWorld::getSingletonPtr();
    CVoxelLightMap* voxels = CVoxelLightMap::getSingletonPtr();
    if (!CanBake() || !world || !voxels || !voxels->HasVolume() || lightMapPages.empty())
        return false;
    const std::vector<unsigned char> digest = world->GetMapDigest();
    const VOXEL_GRID grid = voxels->GetGrid();
    const std::vector<unsigned char> volume = voxels->GetVoxels();
    // The lambda runs before this call returns, so capturing the locals by reference is sound.
    return WriteLightMapCacheFile(world->GetMapsCacheDirectory(), key, [&](std::ostream& out) {
        // Owns the page readers while pages holds plain pointers to them. The pointers stay valid
        // when this vector grows, because only the unique_ptrs move.
        std::vector<std::unique_ptr<TexturePageRows>> rows;
        std::vector<LightMapPageRows*> pages;
        for (const std::string& page : lightMapPages)
        {
            rows.emplace_back(new TexturePageRows(Ogre::TextureManager::getSingleton().getByName(page, Ogre::RGN_DEFAULT)));
            pages.push_back(rows.back().get());
        }
        return WriteLightMapCacheBody(out, digest, texelsPerUnit, grid.nx, grid.ny, grid.nz, volume, pages);
    });
}

bool CLightBaker::LoadLightMapCache(const std::string& key, const std::deque<Ogre::SubEntity*>& work)
{
    CWorld* world = CWorld::getSingletonPtr();
    CVoxelLightMap* voxels = CVoxelLightMap::getSingletonPtr();
    if (!CanBake() || !world || !voxels)
        return false;
    LIGHTMAP_CACHE_LAYOUT layout;
    layout.digest = world->GetMapDigest();
    layout.texelsPerUnit = texelsPerUnit;
    const VOXEL_GRID grid = CVoxelLightMap::CurrentGrid();
    layout.nx = grid.nx;
    layout.ny = grid.ny;
    layout.nz = grid.nz;
    // Planned from the current queue, so a file with another number of pages is refused before
    // anything is bound.
    layout.pageCount = static_cast<int>(PlanLightMapPages(MakeRequests(work), maxLightMapSize).size());
    layout.pageSide = maxLightMapSize;
    layout.pageFormat = Ogre::PF_A8R8G8B8;
    LIGHTMAP_CACHE_CONTENT content;
    if (!ReadLightMapCacheFile(world->GetMapsCacheDirectory(), key, layout, content))
        return false;
    // Everything matched: only now is anything replaced.
    if (!voxels->SetVolume(grid.nx, grid.ny, grid.nz, content.voxels))
        return false;
    // BakeLightMapPage removes what it consumes, so it works on a copy.
    std::deque<Ogre::SubEntity*> queue = work;
    // Each call plans from the front of what the last one left, so the pages must come in the
    // order they were saved.
    for (const std::vector<unsigned char>& texels : content.pages)
        BakeLightMapPage(queue, CreatePageTexture(texels));
    return true;
}
