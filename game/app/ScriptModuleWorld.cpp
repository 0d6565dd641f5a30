// The module "game": the world with its map list and catalogue, and the records it hands out.
#include "app/ScriptModule.h"

#include "network/ServersDataSource.h"
#include "world/BlockType.h"
#include "world/World.h"

namespace script
{
namespace
{
// Opens the world to scripts: its maps, grid, themes and block types, together with the plain
// records that carry their details. Calls go to the CWorld instance, and the catalogue comes back
// as fresh containers in the types registered for scripts. RegisterRecords supplies the Python
// classes for the values, including the SERVER record that the network module returns, so it has
// to run before scripts use any call that yields one.
typedef Manager<CWorld> World;
typedef CServersDataSource::SERVER SERVER;

Text GetSize(const MAP_DETAILS& details) { return details.GetSize(); }

bool ResizeGrid(World&, int width, int height) { return Instance<CWorld>().ResizeGrid(width, height); }
// The four-argument ResizeGrid, which also passes an offset. It has its own name in C++ so that
// its address can be taken without a cast.
bool ResizeGridShifted(World&, int width, int height, int dx, int dy)
{
    return Instance<CWorld>().ResizeGrid(width, height, dx, dy);
}
bool SaveMapToFile(World&, const Text& name, bool setCurrent) { return Instance<CWorld>().SaveMapToFile(name, setCurrent); }
// The one-argument SaveMapToFile: it saves and also asks for the name to become the current map,
// because setCurrent is passed as true.
bool SaveMapToFileAsCurrent(World& world, const Text& name) { return SaveMapToFile(world, name, true); }

// The catalogue goes out as copies: scripts only read it, and a copy stays valid when the
// world reloads its catalogue.
StringThemeMap GetThemes(World&)
{
    // The leading :: matters: inside this namespace the bare name means the scripts' own map type,
    // while the world returns the global one. The two types differ, so the result is built entry
    // by entry from an iterator range.
    const ::StringThemeMap& themes = Instance<CWorld>().GetThemes();
    return StringThemeMap(themes.begin(), themes.end());
}
StringBlockTypeMap GetBlockTypes(World&)
{
    // Same split as in GetThemes: the global type is read, and the script type is built from its
    // entries.
    const ::StringBlockTypeMap& types = Instance<CWorld>().GetBlockTypes();
    return StringBlockTypeMap(types.begin(), types.end());
}
StringVector GetBlockGroups(World&) { return Converter<StringVector>::Do(Instance<CWorld>().GetBlockGroups()); }
bool CanPlayMode(World&, GAME_MODE mode) { return Instance<CWorld>().CanPlayMode(mode); }
}

void RegisterRecords()
{
    // With no bp::no_init, scripts can create these records themselves, empty or default. Text
    // fields go through GetText and SetText to convert the strings, while numbers and flags are
    // bound directly.
    bp::class_<MAP_DETAILS>("MAP_DETAILS")
        .def("GetSize", &GetSize)
        .add_property("author", &GetText<MAP_DETAILS, &MAP_DETAILS::author>, &SetText<MAP_DETAILS, &MAP_DETAILS::author>)
        .def_readwrite("width", &MAP_DETAILS::width)
        .def_readwrite("height", &MAP_DETAILS::height);
    // A script that writes to a record from GetServerDetails changes only its own copy, not the
    // server list.
    bp::class_<SERVER>("SERVER")
        .add_property("address", &GetText<SERVER, &SERVER::address>, &SetText<SERVER, &SERVER::address>)
        .add_property("serverName", &GetText<SERVER, &SERVER::serverName>, &SetText<SERVER, &SERVER::serverName>)
        .add_property("mapName", &GetText<SERVER, &SERVER::mapName>, &SetText<SERVER, &SERVER::mapName>)
        .add_property("version", &GetText<SERVER, &SERVER::version>, &SetText<SERVER, &SERVER::version>)
        .def_readwrite("numPlayers", &SERVER::numPlayers)
        .def_readwrite("maxPlayers", &SERVER::maxPlayers)
        .def_readwrite("localPort", &SERVER::localPort)
        .def_readwrite("needsPassword", &SERVER::needsPassword);
    // No fields are exposed, so a script can hold a theme and pass it on but cannot look inside
    // it.
    bp::class_<THEME>("THEME");
    bp::class_<BLOCK_TYPE>("BLOCK_TYPE")
        .add_property("group", &GetText<BLOCK_TYPE, &BLOCK_TYPE::group>, &SetText<BLOCK_TYPE, &BLOCK_TYPE::group>);
}

void RegisterWorldClass()
{
    // ResizeGrid takes two or four arguments and SaveMapToFile one or two, and the count picks the
    // wrapper. numBlocks and numTriangles have no setter, so assigning to them raises
    // AttributeError.
    ManagerClass<CWorld>("CWorld")
        .def("GetMapList", &On<&CWorld::GetMapList>::Call)
        .def("GetMapDetails", &On<&CWorld::GetMapDetails>::Call)
        .def("CreateGrid", &On<&CWorld::CreateGrid>::Call)
        .def("CreateWorld", &On<&CWorld::CreateWorld>::Call)
        .def("SetCurrentMapName", &On<&CWorld::SetCurrentMapName>::Call)
        .def("ResizeGrid", &ResizeGrid)
        .def("ResizeGrid", &ResizeGridShifted)
        .def("GetWidth", &On<&CWorld::GetWidth>::Call)
        .def("GetHeight", &On<&CWorld::GetHeight>::Call)
        .def("MoveBlocks", &On<&CWorld::MoveBlocks>::Call)
        .def("GetCurrentMapName", &On<&CWorld::GetCurrentMapName>::Call)
        .def("SaveMapToFile", &SaveMapToFileAsCurrent)
        .def("SaveMapToFile", &SaveMapToFile)
        .def("GetThemes", &GetThemes)
        .def("GetBlockTypes", &GetBlockTypes)
        .def("GetBlockGroups", &GetBlockGroups)
        .def("GetSelectedThemeName", &On<&CWorld::GetSelectedThemeName>::Call)
        .def("SetTheme", &On<&CWorld::SetTheme>::Call)
        .add_property("numBlocks", &On<&CWorld::GetNumBlocks>::Call)
        .add_property("numTriangles", &On<&CWorld::GetNumTriangles>::Call)
        .def("CanPlayMode", &CanPlayMode)
        .def("SetAuthor", &On<&CWorld::SetAuthor>::Call);
}
}
