// WorldCatalogueTest.cpp: reading "blocks.cfg" into the catalogue, themes and their overrides.
#include "WorldTestSupport.h"

#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <gtest/gtest.h>

namespace
{
// Checks the block catalogue by reading types, borders, groups and themes back from a fresh World,
// which starts in the Desert theme. Lookups through GetBlockType see the selected theme's
// overrides as well as the global types, whereas GetBlockTypes shows the global ones alone, and
// several tests rely on comparing the two. SetTheme changes what later lookups return, so the
// order of calls within a test matters. Meshes for texture tiles are looked up in Ogre's mesh
// manager under the theme's directory followed by the texture's file name.
bool MeshExists(const std::string& name)
{
    return Ogre::MeshManager::getSingleton().resourceExists(name);
}

// Catches texture tiles that keep a collider, lose Support, or get meshes in themes lacking the texture.
TEST(WorldCatalogue, TextureSectionBecomesASupportingTile)
{
    WorldTest::World w;
    const BLOCK_TYPE ground = w->GetBlockType("Ground");
    EXPECT_EQ(ground.mesh, "sand.png");
    // The whole flag set is compared, so a flag gained by mistake fails here just as a lost one
    // does.
    EXPECT_EQ(ground.flags, unsigned(BLOCK_SUPPORT | BLOCK_STACKABLE | BLOCK_WALKABLE | BLOCK_TEXTURE | BLOCK_FOOTPRINT));
    EXPECT_EQ(ground.shape, BLOCK_SHAPE_NONE);
    EXPECT_EQ(ground.border, "Sand");
    EXPECT_TRUE(MeshExists("desert/sand.png"));
    // The night theme lacks this texture, so no mesh may be registered for it there; glass.png
    // below does get one in night.
    EXPECT_FALSE(MeshExists("night/sand.png"));
    const BLOCK_TYPE glass = w->GetBlockType("Glass");
    EXPECT_TRUE(glass.HasFlag(BLOCK_TRANSPARENT) && glass.HasFlag(BLOCK_TEXTURE) && glass.HasFlag(BLOCK_SUPPORT));
    EXPECT_EQ(glass.mesh, "glass.png");
    EXPECT_EQ(glass.shape, BLOCK_SHAPE_NONE);
    EXPECT_EQ(glass.width, 1);
    EXPECT_EQ(glass.height, 1);
    EXPECT_TRUE(MeshExists("night/glass.png"));
    // This is the border that the Ground type names in its border field.
    const BORDER sand = w->GetBorder("Sand");
    EXPECT_EQ(sand.sideTexture, "sand_side.png");
    EXPECT_EQ(sand.cornerTexture, "sand_corner.png");
    EXPECT_EQ(sand.slopeTexture, "");
    EXPECT_TRUE(MeshExists("desert/sand_side.png"));
}

// Catches corner heights read into the wrong slots, edges not derived, or token counts not checked.
TEST(WorldCatalogue, LevelsRotationsAndShapes)
{
    WorldTest::World w;
    const BLOCK_TYPE ramp = w->GetBlockType("Slope");
    ASSERT_EQ(ramp.levels.size(), 1u);
    const BLOCK_LEVEL& level = ramp.levels[0];
    // The first four heights are midpoints of pairs among the last four: 0 and 0 give 0, 10 and 10
    // give 10, and the two mixed pairs of 0 and 10 give 5 each.
    const float expected[8] = {0, 10, 5, 5, 0, 0, 10, 10};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(level[i], expected[i]) << i;
    // Rotations are quarter turns numbered 0 to 3, so blocking these three leaves only 0.
    EXPECT_EQ(ramp.blockedRotations, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(ramp.shape, BLOCK_SHAPE_CONVEX);
    EXPECT_TRUE(ramp.HasFlag(BLOCK_TRIANGLE) && ramp.HasFlag(BLOCK_FULLY_COVERED));

    const BLOCK_TYPE box = w->GetBlockType("Long Box");
    EXPECT_TRUE(box.blockedRotations.empty());
    ASSERT_EQ(box.levels.size(), 2u);
    EXPECT_EQ(box.levels[1], BLOCK_LEVEL());
    // An index past the end or below zero yields a default level instead of reading outside the
    // vector.
    EXPECT_EQ(box.GetLevel(7), BLOCK_LEVEL());
    EXPECT_EQ(box.GetLevel(-1), BLOCK_LEVEL());
    EXPECT_EQ(w->GetBlockType("High Step").shape, BLOCK_SHAPE_TRIMESH);
    // Rotations 0 and 3 stay open, and the placement tests for the editor use Lamp with exactly
    // those two.
    EXPECT_EQ(w->GetBlockType("Lamp").blockedRotations, (std::set<int>{1, 2}));
}

// Catches sections without mesh or texture kept as placeable types, and unknown names given a mesh.
TEST(WorldCatalogue, SectionsWithoutMeshAreDropped)
{
    WorldTest::World w;
    EXPECT_EQ(w->GetBlockTypes().count("No Mesh"), 0u);
    EXPECT_EQ(w->GetBlockGroups().count("Lost"), 0u);
    // A lookup that finds nothing still returns a type with non-zero default flags, so callers
    // have to test for an empty mesh, not for empty flags, to tell that the name is unknown.
    const BLOCK_TYPE unknown = w->GetBlockType("Nothing Like It");
    EXPECT_TRUE(unknown.mesh.empty());
    EXPECT_EQ(unknown.flags, 6u);
}

// Catches theme overrides leaking into the global catalogue or into other themes.
TEST(WorldCatalogue, ThemeOverridesStayInTheirTheme)
{
    WorldTest::World w;
    // Desert's override takes the walkable flag away from Statue, while the global entry checked
    // two lines below keeps it.
    EXPECT_FALSE(w->GetBlockType("Statue").HasFlag(BLOCK_WALKABLE));
    EXPECT_EQ(w->GetBlockType("Desert Only").mesh, "cactus.mesh");
    EXPECT_TRUE(w->GetBlockTypes().at("Statue").HasFlag(BLOCK_WALKABLE));
    ASSERT_TRUE(w->SetTheme("Night"));
    EXPECT_TRUE(w->GetBlockType("Statue").HasFlag(BLOCK_WALKABLE));
    // The type belongs to Desert alone, so after the switch it is answered like any unknown name.
    EXPECT_TRUE(w->GetBlockType("Desert Only").mesh.empty());
    // Built-in types are found whichever of the two themes is selected.
    EXPECT_EQ(w->GetBlockType("Machine Gun").mesh, "mp5-right.mesh");
    // A refused theme must leave the selection untouched, which the next check confirms.
    EXPECT_FALSE(w->SetTheme("Moon"));
    EXPECT_EQ(w->GetSelectedThemeName(), "Night");
    EXPECT_EQ(w->GetThemeDirectory("Desert"), "desert");
    // The default directory does not follow the selection: it stays desert while Night is active.
    EXPECT_EQ(w->GetDefaultThemeDirectory(), "desert");
    EXPECT_EQ(w->GetSelectedThemeDirectory(), "night");
    EXPECT_EQ(w->GetThemes().at("Desert").floorTexture, "floor.png");
}

// Catches missing or misnumbered built-in weapon and item types.
TEST(WorldCatalogue, BuiltInWeaponAndItemTypes)
{
    WorldTest::World w;
    struct Row
    {
        const char* name;
        const char* mesh;
        // The ids run from 1 to 13 without a gap, weapons first and items after, and each row pins
        // its number to a name.
        int itemId;
        int shape;
        const char* group;
    };
    const Row rows[] = {{"Machine Gun", "mp5-right.mesh", 1, BLOCK_SHAPE_TRIMESH, "Weapons"},
                        {"Shotgun", "shotgun.mesh", 2, BLOCK_SHAPE_TRIMESH, "Weapons"},
                        {"Banana Cocktail", "coktail_banana.mesh", 3, BLOCK_SHAPE_TRIMESH, "Weapons"},
                        {"Rocket Launcher", "rocket_launcher.mesh", 4, BLOCK_SHAPE_TRIMESH, "Weapons"},
                        {"Shock Rifle", "shock_rifle.mesh", 5, BLOCK_SHAPE_TRIMESH, "Weapons"},
                        {"Coco Flash", "coco_flash.mesh", 6, BLOCK_SHAPE_TRIMESH, "Weapons"},
                        {"Small Health Pack", "health_pack_05.mesh", 7, BLOCK_SHAPE_NONE, "Items"},
                        {"Medium Health Pack", "health_pack_25.mesh", 8, BLOCK_SHAPE_TRIMESH, "Items"},
                        {"Big Health Pack", "health_pack_50.mesh", 9, BLOCK_SHAPE_TRIMESH, "Items"},
                        {"Mega Health Pack", "health_megapack.mesh", 10, BLOCK_SHAPE_TRIMESH, "Items"},
                        {"Armored Vest", "armor_armor.mesh", 11, BLOCK_SHAPE_TRIMESH, "Items"},
                        {"Helmet", "armor_helmet.mesh", 12, BLOCK_SHAPE_TRIMESH, "Items"},
                        {"Armor Repair", "armor_shard.mesh", 13, BLOCK_SHAPE_NONE, "Items"}};
    for (const Row& row : rows)
    {
        const BLOCK_TYPE type = w->GetBlockType(row.name);
        EXPECT_EQ(type.mesh, row.mesh) << row.name;
        EXPECT_EQ(type.itemId, row.itemId) << row.name;
        EXPECT_EQ(type.shape, row.shape) << row.name;
        EXPECT_EQ(type.group, row.group) << row.name;
        // The material is the literal word None, not an empty string.
        EXPECT_EQ(type.material, "None") << row.name;
        EXPECT_EQ(type.blockedRotations, (std::set<int>{1, 2, 3})) << row.name;
        // Built-ins are stored in the global catalogue and must not be copied into a theme's own
        // map, although GetBlockType finds them while Desert is selected.
        EXPECT_EQ(w->GetThemes().at("Desert").blockTypes.count(row.name), 0u) << row.name;
    }
    // The set is compared as a whole, so any stray group fails, including one left behind by a
    // dropped section.
    EXPECT_EQ(w->GetBlockGroups(), (std::set<std::string>{"Items", "Misc", "Weapons"}));
}
}

namespace
{
// Catches arena materials that do not follow the theme, or that change for an unknown theme or on the
// dedicated server.
TEST(WorldCatalogue, ThemeTexturesTheArenaMaterials)
{
    WorldTest::World w;
    // The pointers are owned by their passes and are only borrowed here; they stay valid because
    // nothing in the test removes the units again. Indices 0, 1 and 2 stand for floor, walls and
    // border, in the order of the loop.
    std::vector<Ogre::TextureUnitState*> units;
    for (const char* name : {"World/Floor", "World/Walls", "World/Border"})
    {
        // An existing material is reused, since creating a second one under the same name would
        // throw.
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(name);
        if (!material)
            material = Ogre::MaterialManager::getSingleton().create(
                name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
        Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
        // Clearing first leaves exactly one unit per pass, whatever the material held before.
        pass->removeAllTextureUnitStates();
        units.push_back(pass->createTextureUnitState());
        units.back()->setName("MainTexture");
    }
    ASSERT_TRUE(w->SetTheme("Night"));
    EXPECT_EQ(units[0]->getTextureName(), "night/floor.png");
    EXPECT_EQ(units[1]->getTextureName(), "night/walls.png");
    EXPECT_EQ(units[2]->getTextureName(), "night/border.png");
    EXPECT_FALSE(w->SetTheme("Moon"));
    EXPECT_EQ(units[0]->getTextureName(), "night/floor.png");
    // On a dedicated server the theme is still selected, but the textures stay as they were: the
    // name becomes Desert while the floor keeps night/floor.png.
    w.services.dedicated = true;
    ASSERT_TRUE(w->SetTheme("Desert"));
    EXPECT_EQ(w->GetSelectedThemeName(), "Desert");
    EXPECT_EQ(units[0]->getTextureName(), "night/floor.png");
}
}
