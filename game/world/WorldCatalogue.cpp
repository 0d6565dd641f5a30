// WorldCatalogue.cpp: the block catalogue and themes from "blocks.cfg", and texture-tile meshes.
#include "world/World.h"

#include "world/MaterialUtilities.h"

#include <OgreConfigFile.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreStringConverter.h>

#include <memory>

namespace
{
// Builds the block catalogue from configuration files in one resource group and answers lookups by
// name. LoadBlockTypes reads the themes first, because the tile meshes are made once per theme
// directory, then parses the general sections, copies the result into each theme and lets the
// theme's own file change that copy. Weapons and items come from fixed tables and join the global
// catalogue only, after the copies are taken. GetBlockType and GetBorder try the selected theme,
// then the global maps, which is how a themed lookup still finds weapons and items.
const char* const blocksGroup = "Blocks";
const char* const whitespace = "\t\n ";
// Footprint cells a catalogue entry may describe (a whole grid of the largest size).
const int maxLevelIndex = CWorld::maxGridSize * CWorld::maxGridSize;

// Meshes and display names of the weapons that item spawners offer, by WEAPON_TYPE 2..7.
struct WEAPON_BLOCK
{
    const char* name;
    const char* mesh;
};
// Row order matters: the row is the weapon type minus firstWeaponType, so the Shotgun in row 1 is
// type 3.
const WEAPON_BLOCK weaponBlocks[] = {
    {"Machine Gun", "mp5-right.mesh"},      {"Shotgun", "shotgun.mesh"},
    {"Banana Cocktail", "coktail_banana.mesh"}, {"Rocket Launcher", "rocket_launcher.mesh"},
    {"Shock Rifle", "shock_rifle.mesh"},    {"Coco Flash", "coco_flash.mesh"}};
const int firstWeaponType = 2;

struct ITEM_BLOCK
{
    const char* name;
    const char* mesh;
    int itemId;
    // False sets BLOCK_SHAPE_NONE; true leaves the default shape of BLOCK_TYPE.
    bool keepShape;
};
const ITEM_BLOCK itemBlocks[] = {
    {"Small Health Pack", "health_pack_05.mesh", 7, false}, {"Medium Health Pack", "health_pack_25.mesh", 8, true},
    {"Big Health Pack", "health_pack_50.mesh", 9, true},    {"Mega Health Pack", "health_megapack.mesh", 10, true},
    {"Armored Vest", "armor_armor.mesh", 11, true},         {"Helmet", "armor_helmet.mesh", 12, true},
    {"Armor Repair", "armor_shard.mesh", 13, false}};

// Indexed by templateKind: 0 opaque, 1 transparent, 2 border.
const char* const textureTemplates[] = {"Tarn/OpaqueTextureTemplateMaterial", "Tarn/TransparentTextureTemplateMaterial",
                                        "Tarn/BorderTextureTemplateMaterial"};

bool BlocksResourceExists(const std::string& name)
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    // The group is checked first because the engine throws when asked about a resource in an
    // unknown group.
    return groups.resourceGroupExists(blocksGroup) && groups.resourceExists(blocksGroup, name);
}

// A configuration file of the blocks' group, read whole first: the engine's line reader seeks
// back after every line it reads from a file.
void LoadBlocksConfig(Ogre::ConfigFile& file, const std::string& name)
{
    Ogre::DataStreamPtr stream = Ogre::ResourceGroupManager::getSingleton().openResource(name, blocksGroup);
    Ogre::DataStreamPtr memory(new Ogre::MemoryDataStream(name, stream));
    // Tab, colon and equals sign separate key from value. A space does not, so section values can
    // hold several tokens separated by spaces.
    file.load(memory, "\t:=", true);
}

// The whitespace-separated tokens of a value.
Ogre::StringVector Tokens(const std::string& value)
{
    return Ogre::StringUtil::split(value, whitespace);
}

bool IsNumberKey(const std::string& key)
{
    return Ogre::StringConverter::isNumber(key);
}
}

void CWorld::LoadBlockTypes(const std::string& fileName)
{
    Ogre::ConfigFile file;
    LoadBlocksConfig(file, fileName);

    const Ogre::ConfigFile::SettingsBySection_& sections = file.getSettingsBySection();
    const auto themeSection = sections.find("Themes");
    if (themeSection != sections.end())
    {
        for (const auto& setting : themeSection->second)
        {
            const Ogre::StringVector tokens = Tokens(setting.second);
            THEME& theme = themes[setting.first];
            // Resetting the entry keeps a reload from leaving old fields behind when the new line
            // has fewer tokens.
            theme = THEME();
            std::string* fields[] = {&theme.directory, &theme.floorTexture, &theme.wallsTexture, &theme.borderTexture};
            // Tokens are positional: directory, floor, walls, border. Absent ones leave their
            // field empty and extra ones are ignored.
            for (size_t i = 0; i < 4 && i < tokens.size(); ++i)
                *fields[i] = tokens[i];
        }
    }

    blockTypes.clear();
    // Must follow the theme loop: CreateTextureBlockMeshes walks the themes and would make nothing
    // while that map is empty.
    ParseBlockSections(file, blockTypes, borders);

    for (auto& entry : themes)
    {
        THEME& theme = entry.second;
        // The theme starts from the full general catalogue, so its own file needs to hold only the
        // differences.
        theme.blockTypes = blockTypes;
        theme.borders = borders;
        const std::string overrideName = theme.directory + "/" + fileName;
        if (!theme.directory.empty() && BlocksResourceExists(overrideName))
        {
            Ogre::ConfigFile themeFile;
            LoadBlocksConfig(themeFile, overrideName);
            ParseBlockSections(themeFile, theme.blockTypes, theme.borders);
        }
    }

    // Weapon types 2 to 7 get item ids 1 to 6; the ids in itemBlocks carry on from 7.
    for (int w = 0; w < static_cast<int>(sizeof(weaponBlocks) / sizeof(weaponBlocks[0])); ++w)
        AddWeaponType(firstWeaponType + w, firstWeaponType + w - 1);
    for (const ITEM_BLOCK& item : itemBlocks)
        AddItemType(item.name, item.mesh, item.itemId, item.keepShape);
    CollectBlockGroups();
}

// Merges into the maps it is given: a section whose type already exists changes just the keys it
// lists, which is what lets a theme file refine copied entries. Borders, by contrast, are replaced
// whole.
void CWorld::ParseBlockSections(Ogre::ConfigFile& file, StringBlockTypeMap& types, StringBorderMap& borderMap)
{
    for (const auto& section : file.getSettingsBySection())
    {
        const std::string& sectionName = section.first;
        // The engine files settings that stand before any section header under the empty name.
        if (sectionName.empty() || sectionName == "Themes")
            continue;
        if (sectionName == "Borders")
        {
            for (const auto& setting : section.second)
            {
                const Ogre::StringVector tokens = Tokens(setting.second);
                BORDER border;
                std::string* fields[] = {&border.sideTexture, &border.cornerTexture, &border.slopeTexture};
                for (size_t i = 0; i < 3 && i < tokens.size(); ++i)
                    *fields[i] = tokens[i];
                borderMap[setting.first] = border;
                // Border textures become tiles of one square with the border template.
                for (std::string* texture : fields)
                    if (!texture->empty())
                        CreateTextureBlockMeshes(*texture, 1, 1, 2);
            }
            continue;
        }

        BLOCK_TYPE& type = types[sectionName];
        std::string texture;
        static const std::pair<const char*, unsigned int> flagKeys[] = {
            {"Support", BLOCK_SUPPORT},         {"Stackable", BLOCK_STACKABLE},
            {"Walkable", BLOCK_WALKABLE},       {"Transparent", BLOCK_TRANSPARENT},
            {"Footprint", BLOCK_FOOTPRINT},     {"Unique", BLOCK_UNIQUE},
            {"UniqueRotatable", BLOCK_UNIQUE_ROTATABLE}, {"FullyCovered", BLOCK_FULLY_COVERED},
            {"Triangle", BLOCK_TRIANGLE},       {"WalkThrough", BLOCK_WALK_THROUGH}};
        for (const auto& setting : section.second)
        {
            const std::string& key = setting.first;
            const std::string& value = setting.second;
            bool handled = false;
            for (const auto& flag : flagKeys)
            {
                if (key == flag.first)
                {
                    type.SetFlag(flag.second, Ogre::StringConverter::parseBool(value));
                    handled = true;
                }
            }
            if (handled)
                continue;
            if (key == "Mesh")
                type.mesh = value;
            else if (key == "Texture")
                texture = value;
            else if (key == "Width")
                type.width = Ogre::StringConverter::parseInt(value);
            else if (key == "Height")
                type.height = Ogre::StringConverter::parseInt(value);
            else if (key == "Border")
                type.border = value;
            else if (key == "Group")
                type.group = value;
            else if (key == "Material")
                type.material = value;
            else if (key == "BlockedRotations")
            {
                // The position in the list is the rotation index, so "180" is stored as 2. Tokens
                // that match none of the four are ignored.
                static const char* const degrees[] = {"0", "90", "180", "270"};
                for (const std::string& token : Tokens(value))
                    for (int r = 0; r < 4; ++r)
                        if (token == degrees[r])
                            type.blockedRotations.insert(r);
                // A block with every rotation blocked could not be placed in any, so rotation 0 is
                // opened again: "0 90 180 270" ends as {1, 2, 3}.
                if (type.blockedRotations.size() == 4)
                    type.blockedRotations.erase(0);
            }
            else if (key == "Shape")
            {
                // The index is stored as the shape, so this order must agree with the BLOCK_SHAPE
                // constants. The value is lowercased and matched by its beginning: "TriMesh" gives
                // 2. An unknown word leaves the shape as it was.
                static const char* const shapes[] = {"none", "box", "trimesh", "convex"};
                for (int s = 0; s < 4; ++s)
                    if (Ogre::StringUtil::startsWith(value, shapes[s], true))
                        type.shape = s;
            }
            else if (IsNumberKey(key))
            {
                const int cell = Ogre::StringConverter::parseInt(key);
                // Bounds the resize below, so a stray large number in a file cannot make the
                // vector huge.
                if (cell < 0 || cell >= maxLevelIndex)
                    continue;
                // Cells may come in any order. Key 3 on an empty list makes four levels, with 0 to
                // 2 at their defaults until their own keys are read.
                if (static_cast<int>(type.levels.size()) < cell + 1)
                    type.levels.resize(cell + 1);
                const Ogre::StringVector tokens = Tokens(value);
                BLOCK_LEVEL level;
                // Four values fill entries 4 to 7, and ComputeEdges runs once all of them are in.
                // With any other number of tokens the cell gets a default level.
                if (tokens.size() == 4)
                {
                    for (int c = 0; c < 4; ++c)
                        level[4 + c] = Ogre::StringConverter::parseReal(tokens[c]);
                    level.ComputeEdges();
                }
                type.levels[cell] = level;
            }
        }
        // Waits until all keys are read, since the size and the transparency flag can come after
        // the texture. An explicit mesh wins over a texture.
        if (type.mesh.empty() && !texture.empty())
        {
            type.mesh = CreateTextureBlockMeshes(texture, type.width, type.height,
                                                 type.HasFlag(BLOCK_TRANSPARENT) ? 1 : 0);
            // These settings override the section's own Support and Shape keys: a textured tile
            // always supports and has no physics shape.
            type.SetFlag(BLOCK_TEXTURE, true);
            type.SetFlag(BLOCK_SUPPORT, true);
            type.shape = BLOCK_SHAPE_NONE;
        }
        else if (type.mesh.empty())
        {
            // An entry with neither mesh nor texture is dropped. The type reference dangles from
            // here on, so nothing may use it after the erase.
            types.erase(sectionName);
        }
    }
}

// Makes one flat mesh and one material per theme, both named directory/texture, but returns the
// bare texture name. The catalogue entry thus stays independent of the theme, and the directory
// has to be put in front to find the mesh.
std::string CWorld::CreateTextureBlockMeshes(const std::string& texture, int w, int h, int templateKind)
{
    if (templateKind < 0 || templateKind > 2)
        templateKind = 0;
    Ogre::MeshManager& meshes = Ogre::MeshManager::getSingleton();
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    const std::string& group = Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME;
    for (const auto& entry : themes)
    {
        const std::string name = entry.second.directory + "/" + texture;
        // Themes without this texture are passed over. An existing mesh is kept, so the first call
        // decides the size and template for a texture, and later calls with other values change
        // nothing.
        if (meshes.resourceExists(name, group) || !BlocksResourceExists(name))
            continue;

        Ogre::MaterialPtr material = materials.getByName(name, group);
        if (!material)
        {
            material = materials.create(name, group);
            Ogre::MaterialPtr templ = materials.getByName(textureTemplates[templateKind]);
            if (templ)
                templ->copyDetailsTo(material);
        }
        // Comes after the template copy, which would otherwise overwrite the texture.
        CMaterialUtilities::SetMainTexture(material, name);

        const float s = squareSize;
        std::unique_ptr<Ogre::ManualObject> temp(new Ogre::ManualObject("Temp"));
        temp->begin(name, Ogre::RenderOperation::OT_TRIANGLE_LIST, group);
        // The origin is the tile's low corner, not its centre: a 2 by 1 block with squares of 10
        // units spans 20 along X and 10 along Z. The corners run counter-clockwise seen from
        // above, so the face points up; reversing them would turn it downwards.
        const Ogre::Vector3 corners[4] = {Ogre::Vector3(0, 0, 0), Ogre::Vector3(0, 0, h * s),
                                          Ogre::Vector3(w * s, 0, h * s), Ogre::Vector3(w * s, 0, 0)};
        const Ogre::Vector2 uv0[4] = {Ogre::Vector2(0, 0), Ogre::Vector2(0, 1), Ogre::Vector2(1, 1), Ogre::Vector2(1, 0)};
        // The second coordinate set leaves out a tenth of the image on every side.
        const Ogre::Vector2 uv1[4] = {Ogre::Vector2(0.1f, 0.1f), Ogre::Vector2(0.1f, 0.9f), Ogre::Vector2(0.9f, 0.9f),
                                      Ogre::Vector2(0.9f, 0.1f)};
        for (int v = 0; v < 4; ++v)
        {
            // The position call opens a new vertex, so it must come first; the two textureCoord
            // calls then fill sets 0 and 1 in that order.
            temp->position(corners[v]);
            temp->normal(Ogre::Vector3::UNIT_Y);
            temp->textureCoord(uv0[v]);
            temp->textureCoord(uv1[v]);
        }
        temp->quad(0, 1, 2, 3);
        temp->end();
        // The mesh keeps its own copy of the geometry, so the temporary object can go at the end
        // of each pass.
        temp->convertToMesh(name, group);
    }
    return texture;
}

void CWorld::AddWeaponType(int weaponType, int itemId)
{
    const int row = weaponType - firstWeaponType;
    // A type outside the table is ignored, leaving the catalogue unchanged.
    if (row < 0 || row >= static_cast<int>(sizeof(weaponBlocks) / sizeof(weaponBlocks[0])))
        return;
    BLOCK_TYPE type;
    type.mesh = weaponBlocks[row].mesh;
    type.itemId = itemId;
    type.group = "Weapons";
    // Leaves rotation 0 as the only one allowed.
    type.blockedRotations = {1, 2, 3};
    type.material = "None";
    // Replaces any entry of the same name read from the configuration file.
    blockTypes[weaponBlocks[row].name] = type;
}

void CWorld::AddItemType(const std::string& name, const std::string& mesh, int itemId, bool keepShape)
{
    BLOCK_TYPE type;
    type.mesh = mesh;
    type.itemId = itemId;
    type.group = "Items";
    type.blockedRotations = {1, 2, 3};
    type.material = "None";
    if (!keepShape)
        type.shape = BLOCK_SHAPE_NONE;
    blockTypes[name] = type;
}

// Runs after the weapons and items are added so that their groups are listed too. Only the global
// catalogue is read: a group named solely in a theme's file does not appear. Groups are added to
// the set and never removed here.
void CWorld::CollectBlockGroups()
{
    for (const auto& entry : blockTypes)
        blockGroups.insert(entry.second.group);
}

namespace
{
// An entry of the selected theme's map, else of the global map, else a default one.
template <typename Map, typename Member>
typename Map::mapped_type LookUp(const StringThemeMap& themes, const std::string& selectedTheme, Member member,
                                 const Map& global, const std::string& name)
{
    StringThemeMap::const_iterator theme = themes.find(selectedTheme);
    if (theme != themes.end())
    {
        // The member pointer selects the theme's block types or its borders, so both getters share
        // one search order.
        const Map& themed = theme->second.*member;
        typename Map::const_iterator entry = themed.find(name);
        if (entry != themed.end())
            return entry->second;
    }
    typename Map::const_iterator entry = global.find(name);
    // An unknown name gives a default-constructed entry instead of an error. Results are copies,
    // so changing one does not touch the catalogue.
    return entry != global.end() ? entry->second : typename Map::mapped_type();
}
}

BLOCK_TYPE CWorld::GetBlockType(const std::string& name) const
{
    return LookUp(themes, selectedTheme, &THEME::blockTypes, blockTypes, name);
}

BORDER CWorld::GetBorder(const std::string& name) const
{
    return LookUp(themes, selectedTheme, &THEME::borders, borders, name);
}

// An unknown theme gives an empty string, as does a known one whose line had no tokens.
std::string CWorld::GetThemeDirectory(const std::string& themeName) const
{
    StringThemeMap::const_iterator theme = themes.find(themeName);
    return theme == themes.end() ? std::string() : theme->second.directory;
}

std::string CWorld::GetSelectedThemeDirectory() const
{
    return GetThemeDirectory(selectedTheme);
}

std::string CWorld::GetDefaultThemeDirectory() const
{
    return GetThemeDirectory(GetDefaultThemeName());
}
