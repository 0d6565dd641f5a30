// The UI library's renderer on the engine.
#include "presentation/RenderInterfaceOgre3D.h"

#include <Ogre.h>

#include <cstdio>
#include <cstring>

namespace
{
// The resource group of the interface's documents, images and generated textures.
const char* const kUiGroup = "Rocket";
// Bytes per vertex of compiled geometry: position (3 floats), colour (4 bytes), uv (2 floats).
const size_t kVertexSize = 24;
// The largest side of a generated texture.
const int kMaxTextureSize = 16384;

// Names the engine loads images by: relative, without ".." or empty components, so a
// document reaches only the files of the group's own folders.
bool IsSafeImageName(const std::string& name)
{
    // A leading slash would make the name absolute. A backslash can act as a separator on some
    // platforms, and an embedded NUL would cut the name short in C calls.
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    size_t begin = 0;
    // The "<=" lets the loop see the empty part after a trailing slash: "a/" gives "a", then begin
    // = 2 equals the size and the empty part is refused. For "img/a.png" begin ends at 10, past
    // the size of 9, and the name passes.
    while (begin <= name.size())
    {
        size_t end = name.find('/', begin);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(begin, end - begin);
        if (part.empty() || part == "..")
            return false;
        begin = end + 1;
    }
    return true;
}

Ogre::MaterialPtr MakeUiMaterial(const char* name, bool textured)
{
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    const Ogre::String group = Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME;
    // Creating a second material under the same name would throw, so an existing one is taken and
    // its pass set up again.
    Ogre::MaterialPtr material = materials.getByName(name, group);
    if (!material)
        material = materials.create(name, group);
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    // A reused material still has its texture unit; without this a second one would be added on
    // top.
    pass->removeAllTextureUnitStates();
    pass->setDepthBias(0, 0);
    pass->setLightingEnabled(false);
    // With depth checks and writes off, elements cover each other purely in the order they are
    // drawn.
    pass->setDepthCheckEnabled(false);
    pass->setDepthWriteEnabled(false);
    pass->setDepthFunction(Ogre::CMPF_LESS_EQUAL);
    pass->setCullingMode(Ogre::CULL_CLOCKWISE);
    // The override with FOG_NONE keeps the scene's fog off the interface.
    pass->setFog(true, Ogre::FOG_NONE, Ogre::ColourValue::White, 1.0f, 0.0f, 1.0f);
    pass->setColourWriteEnabled(true, true, true, true);
    pass->setVertexColourTracking(Ogre::TVC_NONE);
    pass->setAlphaRejectSettings(Ogre::CMPF_GREATER, 0, false);
    pass->setSceneBlending(Ogre::SBF_SOURCE_ALPHA, Ogre::SBF_ONE_MINUS_SOURCE_ALPHA);
    if (textured)
    {
        Ogre::TextureUnitState* unit = pass->createTextureUnitState();
        // Clamping stops linear filtering at an image's edge from blending in texels of the
        // opposite edge.
        unit->setTextureAddressingMode(Ogre::TAM_CLAMP);
        unit->setTextureCoordSet(0);
        unit->setTextureFiltering(Ogre::FO_LINEAR, Ogre::FO_LINEAR, Ogre::FO_POINT);
        // Vertex colour times texel: a white vertex leaves the image unchanged, and vertex alpha
        // fades it.
        unit->setColourOperationEx(Ogre::LBX_MODULATE, Ogre::LBS_DIFFUSE, Ogre::LBS_TEXTURE);
        unit->setAlphaOperation(Ogre::LBX_MODULATE, Ogre::LBS_DIFFUSE, Ogre::LBS_TEXTURE);
    }
    material->load();
    return material;
}

// The engine's counter of generated textures, kept for the program's lifetime: texture names
// stay unique while the textures stay registered.
int nextGeneratedTexture = 1;

// Whether the texture is drawn into by the engine (a preview): its picture changes unseen.
bool IsLiveTexture(ui::TextureHandle handle)
{
    // A texture handle is the address of a heap-allocated TexturePtr, as LoadTexture and
    // GenerateTexture make them. Both handle 0 and an empty pointer count as not live.
    const Ogre::TexturePtr* texture = reinterpret_cast<const Ogre::TexturePtr*>(handle);
    return texture && *texture && ((*texture)->getUsage() & Ogre::TU_RENDERTARGET) != 0;
}
}

// What a compiled-geometry handle points to. The texture handle is borrowed and has to stay valid
// for as long as the geometry is drawn. The serial identifies the geometry in stamps, and
// liveTexture is determined once, at compile time.
struct RenderInterfaceOgre3D::CompiledGeometry
{
    Ogre::RenderOperation operation;
    ui::TextureHandle texture = 0;
    unsigned long long serial = 0;
    bool liveTexture = false;
};

RenderInterfaceOgre3D::RenderInterfaceOgre3D(unsigned int width, unsigned int height)
    : renderSystem(Ogre::Root::getSingleton().getRenderSystem()),
      projection(MakeUiProjection(width, height)),
      scissorRight(width),
      scissorBottom(height)
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    // Ogre throws when a group is created twice, so an existing one is kept.
    if (!groups.resourceGroupExists(kUiGroup))
        groups.createResourceGroup(kUiGroup);
    texturedMaterial = MakeUiMaterial("TarnUI/Textured", true);
    untexturedMaterial = MakeUiMaterial("TarnUI/Untextured", false);
    // Plain pointers into the materials, valid because the material members hold on to their
    // owners.
    texturedPass = texturedMaterial->getTechnique(0)->getPass(0);
    untexturedPass = untexturedMaterial->getTechnique(0)->getPass(0);
}

RenderInterfaceOgre3D::~RenderInterfaceOgre3D() = default;

// Maps pixels with the origin at the top left to clip space, where y points up. At 800 by 600, x =
// 400 gives 2/800 * 400 - 1 = 0 and y = 150 gives -2/600 * 150 + 1 = 0.5. A zero side gets scale 0
// instead of a division by zero.
Ogre::Matrix4 RenderInterfaceOgre3D::MakeUiProjection(unsigned int width, unsigned int height)
{
    Ogre::Matrix4 m = Ogre::Matrix4::ZERO;
    m[0][0] = width ? 2.0f / float(width) : 0.0f;
    m[0][3] = -1.0f;
    m[1][1] = height ? -2.0f / float(height) : 0.0f;
    m[1][3] = 1.0f;
    m[2][2] = -1.0f;
    m[3][3] = 1.0f;
    return m;
}

// Must be called with a scene manager before drawing, because RenderCompiledGeometry returns early
// without one. It refreshes the projection for the given size but leaves the scissor region as it
// is.
void RenderInterfaceOgre3D::PrepareUiRenderState(Ogre::SceneManager* manager, unsigned int width, unsigned int height)
{
    sceneManager = manager;
    renderSystem = Ogre::Root::getSingleton().getRenderSystem();
    projection = MakeUiProjection(width, height);
}

// Until EndStamp, the render and scissor calls fold their arguments into a running value instead
// of drawing. Running the same interface pass in this mode thus yields a fingerprint of what it
// would draw.
void RenderInterfaceOgre3D::BeginStamp()
{
    stamping = true;
    fold = ScreenStamp();
    liveTexture = false;
}

RenderInterfaceOgre3D::Stamp RenderInterfaceOgre3D::EndStamp()
{
    stamping = false;
    // The flag accompanies the value because a live texture can change its picture while the value
    // stays equal.
    return Stamp{fold.value, liveTexture};
}

void RenderInterfaceOgre3D::RenderGeometry(ui::Vertex* vertices, int numVertices, int* indices, int numIndices,
                                           ui::TextureHandle texture, const ui::Vector2f& translation)
{
    if (stamping)
    {
        if (!vertices || !indices || numVertices <= 0 || numIndices <= 0)
            return;
        // The letters 'g', 'c' and 's' keep direct geometry, compiled geometry and scissor changes
        // apart in the fold.
        fold.Value('g');
        for (int i = 0; i < numVertices; ++i)
        {
            const ui::Vertex& v = vertices[i];
            const float values[4] = {v.position.x, v.position.y, v.texCoord.x, v.texCoord.y};
            const unsigned char colour[4] = {v.colour.red, v.colour.green, v.colour.blue, v.colour.alpha};
            fold.Bytes(values, sizeof values);
            fold.Bytes(colour, sizeof colour);
        }
        fold.Bytes(indices, size_t(numIndices) * sizeof(int));
        // The texture by its engine name: a handle's address may be reused by another.
        const Ogre::TexturePtr* texturePtr = reinterpret_cast<const Ogre::TexturePtr*>(texture);
        const std::string name = texturePtr && *texturePtr ? (*texturePtr)->getName() : std::string();
        fold.Bytes(name.data(), name.size());
        fold.Value(translation.x);
        fold.Value(translation.y);
        liveTexture = liveTexture || IsLiveTexture(texture);
        return;
    }
    // Direct geometry takes the compiled path for a single draw. Unusable input gives handle 0,
    // which both following calls ignore.
    const ui::CompiledGeometryHandle geometry = CompileGeometry(vertices, numVertices, indices, numIndices, texture);
    RenderCompiledGeometry(geometry, translation);
    ReleaseCompiledGeometry(geometry);
}

// Copies the vertices and indices into hardware buffers, so the caller's arrays are not needed
// afterwards. The returned handle owns those buffers until ReleaseCompiledGeometry.
ui::CompiledGeometryHandle RenderInterfaceOgre3D::CompileGeometry(ui::Vertex* vertices, int numVertices, int* indices,
                                                                  int numIndices, ui::TextureHandle texture)
{
    if (!vertices || !indices || numVertices <= 0 || numIndices <= 0)
        return 0;
    Ogre::HardwareBufferManager& buffers = Ogre::HardwareBufferManager::getSingleton();
    CompiledGeometry* geometry = new CompiledGeometry;
    geometry->texture = texture;
    // A fresh number per geometry: an address can be handed out again after a release, and two
    // different geometries would then stamp alike.
    geometry->serial = nextGeometrySerial++;
    geometry->liveTexture = IsLiveTexture(texture);
    Ogre::RenderOperation& op = geometry->operation;
    op.operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
    op.useIndexes = true;

    op.vertexData = new Ogre::VertexData();
    op.vertexData->vertexStart = 0;
    op.vertexData->vertexCount = size_t(numVertices);
    Ogre::VertexDeclaration* declaration = op.vertexData->vertexDeclaration;
    // Position takes bytes 0 to 11, colour 12 to 15 and uv 16 to 23, which makes the 24 of
    // kVertexSize. The copy offsets below must change together with these.
    declaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    declaration->addElement(0, 12, Ogre::VET_UBYTE4_NORM, Ogre::VES_DIFFUSE);
    declaration->addElement(0, 16, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
    Ogre::HardwareVertexBufferSharedPtr vertexBuffer = buffers.createVertexBuffer(
        kVertexSize, size_t(numVertices), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, false);
    op.vertexData->vertexBufferBinding->setBinding(0, vertexBuffer);
    {
        // The guard unlocks the buffer at the end of this block, before the geometry can be drawn.
        Ogre::HardwareBufferLockGuard lock(vertexBuffer, Ogre::HardwareBuffer::HBL_DISCARD);
        unsigned char* out = static_cast<unsigned char*>(lock.pData);
        for (int i = 0; i < numVertices; ++i, out += kVertexSize)
        {
            const ui::Vertex& v = vertices[i];
            const float position[3] = {v.position.x, v.position.y, 0.0f};
            const unsigned char colour[4] = {v.colour.red, v.colour.green, v.colour.blue, v.colour.alpha};
            const float uv[2] = {v.texCoord.x, v.texCoord.y};
            std::memcpy(out, position, sizeof position);
            std::memcpy(out + 12, colour, sizeof colour);
            std::memcpy(out + 16, uv, sizeof uv);
        }
    }

    op.indexData = new Ogre::IndexData();
    op.indexData->indexStart = 0;
    op.indexData->indexCount = size_t(numIndices);
    // 32-bit indices match the library's int, so the array is copied without conversion.
    op.indexData->indexBuffer = buffers.createIndexBuffer(Ogre::HardwareIndexBuffer::IT_32BIT, size_t(numIndices),
                                                          Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, false);
    op.indexData->indexBuffer->writeData(0, size_t(numIndices) * sizeof(int), indices, true);
    return reinterpret_cast<ui::CompiledGeometryHandle>(geometry);
}

void RenderInterfaceOgre3D::RenderCompiledGeometry(ui::CompiledGeometryHandle handle, const ui::Vector2f& translation)
{
    CompiledGeometry* geometry = reinterpret_cast<CompiledGeometry*>(handle);
    if (stamping)
    {
        if (!geometry)
            return;
        fold.Value('c');
        // The serial stands in for the contents, which do not change after compilation, so the
        // vertices need not be folded again.
        fold.Value(geometry->serial);
        fold.Value(translation.x);
        fold.Value(translation.y);
        liveTexture = liveTexture || geometry->liveTexture;
        return;
    }
    if (!geometry || !sceneManager)
        return;
    renderSystem = Ogre::Root::getSingleton().getRenderSystem();
    if (!renderSystem)
        return;
    Ogre::Pass* pass = untexturedPass;
    if (geometry->texture)
    {
        pass = texturedPass;
        // All textured geometry shares one pass, so the texture has to be set before each draw.
        pass->getTextureUnitState(0)->setTexture(*reinterpret_cast<Ogre::TexturePtr*>(geometry->texture));
    }
    Ogre::Affine3 world = Ogre::Affine3::IDENTITY;
    world.setTrans(Ogre::Vector3(translation.x, translation.y, 0.0f));
    // The fixed-function matrices come from the scene manager's parameters, which still hold the
    // last object drawn (a selection box, say): marked dirty, they take this world matrix.
    sceneManager->_markGpuParamsDirty(Ogre::GPV_ALL);
    // The view is the identity and the translation is in pixels; the projection alone takes the
    // vertices to clip space.
    sceneManager->manualRender(&geometry->operation, pass, nullptr, world, Ogre::Affine3::IDENTITY, projection);
    // The pass may have reset the render system's scissor: the library's region holds.
    ApplyScissor();
}

// The render operation does not free its vertex and index data, so both are deleted here. The
// texture is left alone, as it has its own release call.
void RenderInterfaceOgre3D::ReleaseCompiledGeometry(ui::CompiledGeometryHandle handle)
{
    CompiledGeometry* geometry = reinterpret_cast<CompiledGeometry*>(handle);
    if (!geometry)
        return;
    delete geometry->operation.vertexData;
    delete geometry->operation.indexData;
    delete geometry;
}

// Sends the stored region to the render system, or folds it while stamping. The setters update the
// fields in both modes, so a region set during a stamp still holds afterwards.
void RenderInterfaceOgre3D::ApplyScissor()
{
    if (stamping)
    {
        fold.Value('s');
        fold.Value(scissorEnabled);
        fold.Value(scissorLeft);
        fold.Value(scissorTop);
        fold.Value(scissorRight);
        fold.Value(scissorBottom);
        return;
    }
    if (renderSystem)
        renderSystem->setScissorTest(scissorEnabled,
                                     Ogre::Rect(scissorLeft, scissorTop, scissorRight, scissorBottom));
}

void RenderInterfaceOgre3D::EnableScissorRegion(bool enable)
{
    scissorEnabled = enable;
    ApplyScissor();
}

void RenderInterfaceOgre3D::SetScissorRegion(int x, int y, int width, int height)
{
    scissorLeft = x;
    scissorTop = y;
    // The engine wants edges, not sizes: x = 10 with width 100 gives right = 110.
    scissorRight = long(x) + width;
    scissorBottom = long(y) + height;
    // Setting a region also switches the test on, without a separate EnableScissorRegion call.
    scissorEnabled = true;
    ApplyScissor();
}

bool RenderInterfaceOgre3D::LoadTexture(ui::TextureHandle& handle, ui::Vector2i& dimensions, const ui::String& source)
{
    const std::string name = source.CString();
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
    // Textures already registered are found first, in any group, so generated ones can be used by
    // name. The file-name rule applies only when something has to be loaded.
    Ogre::TexturePtr texture = textures.getByName(name, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    if (!texture)
    {
        if (!IsSafeImageName(name))
        {
            Ogre::LogManager::getSingleton().logWarning("libRocket: image name refused: " + name);
            return false;
        }
        try
        {
            texture = textures.load(name, kUiGroup, Ogre::TEX_TYPE_2D, 0, 1.0f, Ogre::PF_UNKNOWN);
        }
        catch (const Ogre::Exception&)
        {
            // A failed load ends as an empty pointer and a false return, so the exception does not
            // travel through the UI library.
            texture.reset();
        }
    }
    if (!texture)
        return false;
    dimensions.x = int(texture->getWidth());
    dimensions.y = int(texture->getHeight());
    // The handle is its own shared pointer on the heap, which keeps the texture alive until
    // ReleaseTexture deletes it.
    handle = reinterpret_cast<ui::TextureHandle>(new Ogre::TexturePtr(texture));
    return true;
}

bool RenderInterfaceOgre3D::GenerateTexture(ui::TextureHandle& handle, const unsigned char* source,
                                            const ui::Vector2i& dimensions)
{
    // The upper limit keeps both sides within the 16-bit casts below, and the largest size, 16384
    // * 16384 * 4 = 2^30 bytes, within size_t.
    if (!source || dimensions.x <= 0 || dimensions.y <= 0 || dimensions.x > kMaxTextureSize ||
        dimensions.y > kMaxTextureSize)
        return false;
    const size_t bytes = size_t(dimensions.x) * size_t(dimensions.y) * 4;
    // The stream wraps the caller's pixels without copying or freeing them. It is opened
    // read-only, so the const_cast leads to no write.
    Ogre::DataStreamPtr stream(
        new Ogre::MemoryDataStream(const_cast<unsigned char*>(source), bytes, false, true));
    char name[32];
    // The counter advances even when the load then fails, so no name is tried twice.
    std::snprintf(name, sizeof name, "libRocket-%d", nextGeneratedTexture++);
    Ogre::TexturePtr texture;
    try
    {
        texture = Ogre::TextureManager::getSingleton().loadRawData(
            name, kUiGroup, stream, Ogre::ushort(dimensions.x), Ogre::ushort(dimensions.y), Ogre::PF_BYTE_RGBA,
            Ogre::TEX_TYPE_2D, 0, 1.0f);
    }
    catch (const Ogre::Exception&)
    {
        texture.reset();
    }
    if (!texture)
        return false;
    ++generatedTextures;
    handle = reinterpret_cast<ui::TextureHandle>(new Ogre::TexturePtr(texture));
    return true;
}

void RenderInterfaceOgre3D::ReleaseTexture(ui::TextureHandle handle)
{
    // Drops this handle's reference only; the texture manager's own registration is not removed.
    delete reinterpret_cast<Ogre::TexturePtr*>(handle);
}

float RenderInterfaceOgre3D::GetHorizontalTexelOffset()
{
    // The engine's offset is returned with its sign reversed, or 0 while there is no render
    // system.
    return renderSystem ? -renderSystem->getHorizontalTexelOffset() : 0.0f;
}

float RenderInterfaceOgre3D::GetVerticalTexelOffset()
{
    return renderSystem ? -renderSystem->getVerticalTexelOffset() : 0.0f;
}
