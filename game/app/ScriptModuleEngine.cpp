// The module "game": the engine's root, render systems and their options, resource lookups
// and colours.
#include "app/ScriptModule.h"

#include <Ogre.h>

namespace script
{
namespace
{
// Within this file's helpers, plain Root is the stateless Python face; the engine's own object is
// always written Ogre::Root.
typedef Manager<Ogre::Root> Root;

Ogre::RenderSystem& Find(const RenderSystemHandle& handle)
{
    // Uses the pointer form instead of Instance, so a missing engine and an unknown name both end
    // in the same RuntimeError, which names the render system.
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    Ogre::RenderSystem* system = root ? root->getRenderSystemByName(handle.name) : nullptr;
    if (!system)
    {
        PyErr_SetString(PyExc_RuntimeError, ("the render system " + handle.name + " does not exist").c_str());
        // Throws a C++ exception that Boost.Python turns into the pending Python error, so the
        // dereference below is never reached with null.
        bp::throw_error_already_set();
    }
    return *system;
}

// The render system as a handle, or None.
bp::object Handle(const Ogre::RenderSystem* system)
{
    return system ? bp::object(RenderSystemHandle{system->getName()}) : bp::object();
}

// Two outcomes to keep apart: a missing engine root raises RuntimeError, while a render system
// that is not set or not found gives None.
bp::object GetRenderSystem(Root&) { return Handle(Instance<Ogre::Root>().getRenderSystem()); }
bp::object GetRenderSystemByName(Root&, const Text& name) { return Handle(Instance<Ogre::Root>().getRenderSystemByName(name)); }
RenderSystemList GetAvailableRenderers(Root&)
{
    RenderSystemList list;
    for (const Ogre::RenderSystem* system : Instance<Ogre::Root>().getAvailableRenderers())
        list.push_back(RenderSystemHandle{system->getName()});
    return list;
}
void SaveConfig(Root&) { Instance<Ogre::Root>().saveConfig(); }

Text GetName(const RenderSystemHandle& handle) { return Find(handle).getName(); }
// The options as copies: a kept one never points into a render system.
ConfigOptionMap GetConfigOptions(const RenderSystemHandle& handle)
{
    ConfigOptionMap options;
    for (const auto& entry : Find(handle).getConfigOptions())
    {
        // Indexing creates the record under the option's key, and the fields are then filled in
        // place.
        ConfigOptionRecord& option = options[entry.first];
        option.name = entry.second.name;
        option.currentValue = entry.second.currentValue;
        option.possibleValues = Converter<StringVector>::Do(entry.second.possibleValues);
        option.immutable = entry.second.immutable;
    }
    return options;
}
void SetConfigOption(const RenderSystemHandle& handle, const Text& name, const Text& value)
{
    // Text derives from std::string, so both arguments pass to the engine as they are. Option maps
    // fetched earlier are copies and do not show the change; call getConfigOptions again to see
    // it.
    Find(handle).setConfigOption(name, value);
}

// False for a group that does not exist rather than the engine's exception.
bool ResourceExists(Manager<Ogre::ResourceGroupManager>&, const Text& group, const Text& file)
{
    Ogre::ResourceGroupManager& groups = Instance<Ogre::ResourceGroupManager>();
    // The group test must come first: the engine throws when asked about a resource in an unknown
    // group, and the short circuit avoids that call.
    return groups.resourceGroupExists(group) && groups.resourceExists(group, file);
}
}

void RegisterEngineClasses()
{
    ManagerClass<Ogre::Root>("Root")
        .def("getRenderSystem", &GetRenderSystem)
        .def("getRenderSystemByName", &GetRenderSystemByName)
        .def("getAvailableRenderers", &GetAvailableRenderers)
        .def("saveConfig", &SaveConfig);
    // With no_init scripts cannot construct a RenderSystem; they get one from Root's lookups.
    // Every method goes through Find, so a kept handle raises RuntimeError once its system is
    // gone.
    bp::class_<RenderSystemHandle>("RenderSystem", bp::no_init)
        .def("getName", &GetName)
        .def("getConfigOptions", &GetConfigOptions)
        .def("setConfigOption", &SetConfigOption);
    // The name and value are std::string members, so they go through GetText and SetText to keep
    // bytes that are not valid UTF-8. The possible values are already a StringVector and can be
    // bound directly.
    bp::class_<ConfigOptionRecord>("ConfigOption")
        .add_property("name", &GetText<ConfigOptionRecord, &ConfigOptionRecord::name>,
                      &SetText<ConfigOptionRecord, &ConfigOptionRecord::name>)
        .add_property("currentValue", &GetText<ConfigOptionRecord, &ConfigOptionRecord::currentValue>,
                      &SetText<ConfigOptionRecord, &ConfigOptionRecord::currentValue>)
        .def_readwrite("possibleValues", &ConfigOptionRecord::possibleValues)
        .def_readwrite("immutable", &ConfigOptionRecord::immutable);
    ManagerClass<Ogre::ResourceGroupManager>("ResourceGroupManager").def("resourceExists", &ResourceExists);
    bp::class_<Ogre::ColourValue>("ColourValue")
        .def(bp::init<float, bp::optional<float, float, float>>())
        .def_readwrite("r", &Ogre::ColourValue::r)
        .def_readwrite("g", &Ogre::ColourValue::g)
        .def_readwrite("b", &Ogre::ColourValue::b)
        .def_readwrite("a", &Ogre::ColourValue::a);
}
}
