// WorldTestSupport.cpp: the engine and catalogue fixture shared by the world's tests.
#include "WorldTestSupport.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreLogManager.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreTextureManager.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace WorldTest
{
// The raw string keeps the tabs between the theme columns. Some types share a mesh, such as Step
// and High Step, so the mesh helper has to cope with a name that comes up twice.
const char* const catalogueText = R"CFG([Themes]
Desert	desert floor.png walls.png border.png
Night	night floor.png walls.png border.png
[Borders]
Sand	sand_side.png sand_corner.png
[Ground]
Texture=sand.png
Border=Sand
Material=Sand
Footprint=1
[Glass]
Texture=glass.png
Transparent=1
[Wide Tile]
Texture=sand.png
Width=2
[Slope]
Mesh=slope.mesh
Triangle=1
FullyCovered=1
Material=None
BlockedRotations=90 180 270 0
Shape=Convex-hull
0=0 0 10 10
[Step]
Mesh=step.mesh
Support=1
0=1 1 1 1
[High Step]
Mesh=step.mesh
Support=1
Shape=sphere
0=1.5 1.5 1.5 1.5
[Long Box]
Mesh=box.mesh
Width=2
Support=1
FullyCovered=1
Material=Wood
BlockedRotations=45
0=10 10 10 10
1=10 10
[Tower]
Mesh=tower.mesh
Support=1
0=41 41 41 41
[Crate]
Mesh=crate.mesh
Support=1
FullyCovered=1
0=10 10 10 10
[Big Slab]
Mesh=slab.mesh
Width=2
Height=2
FullyCovered=1
Support=1
[Wall]
Mesh=wall.mesh
Walkable=0
Stackable=0
[Statue]
Mesh=statue.mesh
Unique=1
Support=1
[Lamp]
Mesh=lamp.mesh
UniqueRotatable=1
Support=1
BlockedRotations=90 180
[Flat Triangle]
Mesh=flat.mesh
Triangle=1
[High Jump Pad]
Mesh=jumppad_high.mesh
[Player Spawn Deathmatch]
Mesh=dmspawn.mesh
[Player Spawn Red]
Mesh=player_spawn_red.mesh
[Player Spawn Blue]
Mesh=player_spawn_blue.mesh
[Flag Spawn Red]
Mesh=flag_red.mesh
[Flag Spawn Blue]
Mesh=flag_blue.mesh
[Red Portal]
Mesh=portal.mesh
[Red Portal Exit]
Mesh=portal_exit.mesh
[Blue Portal]
Mesh=portal.mesh
[Blue Portal Exit]
Mesh=portal_exit.mesh
[No Mesh]
Group=Lost
)CFG";

namespace
{
// Lies in the desert subfolder. It changes one setting of a type the main catalogue has and adds a
// type the main catalogue lacks.
const char* const desertOverride = "[Statue]\nWalkable=0\n[Desert Only]\nMesh=cactus.mesh\n";

// A static inside a function is built on first use, so folders can be registered at any moment,
// even before the globals of this file are ready.
std::vector<std::string>& TempDirs()
{
    static std::vector<std::string> dirs;
    return dirs;
}

// Owns the engine for the whole test program.
class EngineEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        // The texture manager leaves the resource groups, which the root owns.
        textures.reset();
        // The root was created without keeping its pointer, so it is fetched through the
        // singleton, which is null if no root was made.
        if (Ogre::Root* root = Ogre::Root::getSingletonPtr())
            delete root;
        // The buffers go after the root, because the meshes freed with the root still hold buffers
        // from this manager.
        buffers.reset();
        for (const std::string& dir : TempDirs())
            std::filesystem::remove_all(dir);
    }
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> buffers;
    std::unique_ptr<Ogre::DefaultTextureManager> textures;
};

// Doubles as the mark that the engine exists. GoogleTest owns the object once it is registered.
EngineEnvironment* environment = nullptr;
}

std::string MakeTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-world-XXXXXX").string();
    // The result points into pattern, which mkdtemp has filled in, so both the list and the caller
    // get copies. On failure the caller gets an empty string and nothing is registered for
    // removal.
    const char* made = mkdtemp(&pattern[0]);
    if (!made)
        return std::string();
    TempDirs().push_back(made);
    return made;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // An existing file is replaced. The temporary stream closes at the end of the statement, so
    // the text can be read back right away.
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file gives an empty string, just like an empty one; FileExists tells them apart.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// Looks for this very square among direct links only; a square reached over several links is not
// found.
bool HasLink(const std::vector<LINK>& links, const CSquare* target)
{
    for (const LINK& link : links)
        if (link.target == target)
            return true;
    return false;
}

namespace
{
// A mesh of one top surface per footprint cell, at the cell's corner heights (flat at 0 when none).
void MakeBlockMesh(const std::string& name, const BLOCK_TYPE& type)
{
    Ogre::MeshManager& meshes = Ogre::MeshManager::getSingleton();
    // Types without a mesh are skipped, and a name shared by several types keeps the mesh of
    // whichever came first.
    if (name.empty() || meshes.resourceExists(name))
        return;
    const float s = 10.0f;
    std::unique_ptr<Ogre::ManualObject> temp(new Ogre::ManualObject("Fixture"));
    temp->begin("BaseWhite", Ogre::RenderOperation::OT_TRIANGLE_LIST);
    uint32_t vertex = 0;
    for (int j = 0; j < std::max(1, type.height); ++j)
    {
        for (int i = 0; i < std::max(1, type.width); ++i)
        {
            // Cells are numbered row by row: in a type 2 wide and 2 high, i = 1 and j = 1 give
            // cell 3.
            const BLOCK_LEVEL level = type.GetLevel(j * type.width + i);
            const float x0 = i * s, x1 = (i + 1) * s, z0 = j * s, z1 = (j + 1) * s;
            // Seen from above the corners run anticlockwise, which makes the surface face up, in
            // line with the normal. The level keeps the near pair in 4 and 5 and the far pair in 6
            // and 7, hence the jumping order.
            const Ogre::Vector3 corners[4] = {Ogre::Vector3(x0, level[4], z0), Ogre::Vector3(x0, level[6], z1),
                                              Ogre::Vector3(x1, level[7], z1), Ogre::Vector3(x1, level[5], z0)};
            for (const Ogre::Vector3& corner : corners)
            {
                temp->position(corner);
                temp->normal(Ogre::Vector3::UNIT_Y);
                temp->textureCoord(0, 0);
            }
            // Indices count through the whole mesh, so the second cell uses vertices 4 to 7.
            temp->quad(vertex, vertex + 1, vertex + 2, vertex + 3);
            vertex += 4;
        }
    }
    temp->end();
    temp->convertToMesh(name);
}
}

void MakeFixtureMeshes(const CWorld& world)
{
    auto all = [](const StringBlockTypeMap& types) {
        for (const auto& entry : types)
            if (!entry.second.HasFlag(BLOCK_TEXTURE))
                MakeBlockMesh(entry.second.mesh, entry.second);
            else
                MakeBlockMesh(entry.second.mesh, BLOCK_TYPE());
    };
    all(world.GetBlockTypes());
    for (const auto& theme : world.GetThemes())
        all(theme.second.blockTypes);
    // These come last, so a name the catalogue already made, such as "portal.mesh", keeps its
    // mesh.
    for (const char* name : {"triangle-0.mesh", "triangle-1.mesh", "triangle-2.mesh", "triangle-3.mesh",
                             "player_spawn_red_vertical.mesh", "player_spawn_blue_vertical.mesh", "item_spawn.mesh",
                             "shadow_spawn.mesh", "portal.mesh", "portal_exit.mesh", "sand_side.png",
                             "sand_corner.png"})
        MakeBlockMesh(name, BLOCK_TYPE());
}

void EnsureEngine()
{
    if (environment)
        return;
    // The set-up is done here and not in a SetUp override, so it also works when the first call
    // comes from inside a running test; only TearDown is left to GoogleTest.
    environment = new EngineEnvironment;
    ::testing::AddGlobalTestEnvironment(environment);
    // Made before the root, which then uses this log manager instead of creating its own. The last
    // argument of createLog suppresses the log file.
    Ogre::LogManager* logs = new Ogre::LogManager();
    logs->createLog("world-tests.log", true, false, true);
    new Ogre::Root("", "", "");
    environment->buffers.reset(new Ogre::DefaultHardwareBufferManager());
    // Textures without a render system, as on the dedicated server: named, never loaded.
    environment->textures.reset(new Ogre::DefaultTextureManager());
    // Creates the built-in materials, among them the "BaseWhite" that MakeBlockMesh uses.
    Ogre::MaterialManager::getSingleton().initialise();
    // Without padding the bounds of a mesh match its corner heights exactly.
    Ogre::MeshManager::getSingleton().setBoundsPaddingFactor(0);
    Ogre::Root::getSingleton().createSceneManager("DefaultSceneManager", "MainScene");

    const std::string blocks = MakeTempDir();
    WriteFile(blocks + "/blocks.cfg", catalogueText);
    WriteFile(blocks + "/desert/blocks.cfg", desertOverride);
    WriteFile(blocks + "/desert/sand.png", "");
    WriteFile(blocks + "/desert/sand_side.png", "");
    WriteFile(blocks + "/desert/sand_corner.png", "");
    WriteFile(blocks + "/desert/glass.png", "");
    WriteFile(blocks + "/night/glass.png", "");
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    // Comes after the files are written, because the location is indexed when it is added. The
    // last argument includes the theme subfolders.
    groups.addResourceLocation(blocks, "FileSystem", "Blocks", true);
}

// The order matters: the services are in place before the world is created, and the meshes come
// last because their names and heights are read from the loaded catalogue.
World::World()
{
    EnsureEngine();
    WorldServices::Set(&services);
    history.reset(new CEditorHistory);
    world.reset(new CWorld);
    world->LoadBlockTypes("blocks.cfg");
    world->SetTheme("Desert");
    MakeFixtureMeshes(*world);
}

World::~World()
{
    // The world goes first, while its services and history still exist. The global pointer is then
    // cleared, since it refers to a member that is about to be destroyed.
    world.reset();
    WorldServices::Set(nullptr);
    history.reset();
}

// A square with a Crate and a Statue on it gives "Crate,Statue"; one without layers gives an empty
// string.
std::string World::Stack(int x, int y)
{
    std::string text;
    for (const LAYER& layer : At(x, y)->GetLayers())
        text += (text.empty() ? "" : ",") + layer.typeName;
    return text;
}
}
