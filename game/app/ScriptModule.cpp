// The module "game": the text converters, the module body in its registration order, the
// module-level function, the enumerations and the containers.
#include "app/ScriptModule.h"

#include "app/GameEnums.h"
#include "network/ServersDataSource.h"
#include "presentation/Input.h"
#include "world/BlockType.h"

#include "ZEL/Core/Python/TextConverters.h"

#include <Ogre.h>

#include <boost/python/suite/indexing/map_indexing_suite.hpp>
#include <boost/python/suite/indexing/vector_indexing_suite.hpp>

#include <map>

namespace script
{
// Runs first in the module body, ahead of the steps whose signatures carry Text.
void RegisterTextConverters()
{
    ZEL::Core::Python::TextConverters<Text>::Register();
}

namespace
{
// The names of the render systems the engine reports as available, in its order.
StringVector GetAvailableRenderers()
{
    // Without an engine root the list stays empty and no Python error is raised, unlike the method
    // of the same name on Root, which also returns handles instead of names.
    StringVector names;
    if (Ogre::Root* root = Ogre::Root::getSingletonPtr())
        for (Ogre::RenderSystem* system : root->getAvailableRenderers())
            names.push_back(system->getName());
    return names;
}
}

void RegisterFunctions()
{
    bp::def("GetAvailableRenderers", &GetAvailableRenderers);
}

void RegisterEnumerations()
{
    // The strings are what scripts see, such as TEAM.BLUE. They need not match the C++
    // enumerators: SHADOW.NONE stands for SHADOW_NONE, which is separate from TEAM.NONE.
    bp::enum_<PLAYER_TEAM>("TEAM").value("NONE", NONE).value("BLUE", BLUE).value("RED", RED).value("NEUTRAL", NEUTRAL);
    bp::enum_<GAME_MODE>("MODE").value("CTF", CTF).value("DM", DM).value("TDM", TDM);
    bp::enum_<GAME_STATE>("STATE").value("PLAY", PLAY).value("EDIT", EDIT).value("MAIN_MENU", MAIN_MENU);
    bp::enum_<SHADOW_TYPE>("SHADOW")
        .value("NONE", SHADOW_NONE)
        .value("STATIC", SHADOW_STATIC)
        .value("DYNAMIC", SHADOW_DYNAMIC);
    bp::enum_<BOT_SKILL>("SKILL")
        .value("STATIC", SKILL_STATIC)
        .value("EASY", SKILL_EASY)
        .value("MEDIUM", SKILL_MEDIUM)
        .value("HARD", SKILL_HARD)
        .value("INSTANT", SKILL_INSTANT);
    bp::enum_<ACTION>("ACTION").value("NUM", NUM_ACTIONS);
    bp::enum_<CServersDataSource::SERVER_TYPE>("SERVER_TYPE")
        .value("INTERNET", CServersDataSource::INTERNET)
        .value("LAN", CServersDataSource::LAN);
}

void RegisterContainers()
{
    // The true argument turns off element proxies, so indexing yields a converted copy. Text needs
    // this because it becomes a Python string and has no wrapped class for a proxy to use. The
    // vector suite's membership test compares elements, hence the operator== on BotReference and
    // RenderSystemHandle.
    bp::class_<StringVector>("StringVector").def(bp::vector_indexing_suite<StringVector, true>());
    bp::class_<BotVector>("BotVector").def(bp::vector_indexing_suite<BotVector, true>());
    bp::class_<RenderSystemList>("RenderSystemList").def(bp::vector_indexing_suite<RenderSystemList, true>());
    // Records are reached through proxies here, so assigning to currentValue on an indexed entry
    // edits this map's copy. The engine changes only through setConfigOption.
    bp::class_<ConfigOptionMap>("ConfigOptionMap").def(bp::map_indexing_suite<ConfigOptionMap>());
    bp::class_<IntStringMap>("IntStringMap").def(bp::map_indexing_suite<IntStringMap>());
    bp::class_<StringThemeMap>("StringThemeMap").def(bp::map_indexing_suite<StringThemeMap>());
    bp::class_<StringBlockTypeMap>("StringBlockTypeMap").def(bp::map_indexing_suite<StringBlockTypeMap>());
}
}

BOOST_PYTHON_MODULE(game)
{
    using namespace script;
    // Boost.Python converts default argument values while registering, so keep the converters and
    // enumerations ahead of any class that could use them in a default.
    RegisterTextConverters();
    RegisterFunctions();
    RegisterEnumerations();
    RegisterRecords();
    RegisterGameClasses();
    RegisterNetworkClass();
    RegisterInterfaceClasses();
    RegisterWorldClass();
    RegisterDeviceClasses();
    RegisterPlayerClasses();
    RegisterServerListClasses();
    RegisterOverlayClasses();
    RegisterEngineClasses();
    RegisterContainers();
}
