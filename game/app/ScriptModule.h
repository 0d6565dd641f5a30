// Shared pieces of the module "game": the text type of its signatures, adaptors from the
// game's operations, and the registration steps of the module body in their order.
#pragma once

#include <boost/python.hpp>

#include "app/GameEnums.h"
#include "world/BlockType.h"

#include <boost/weak_ptr.hpp>

#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class CPlayer;
class CPlayerBot;

namespace script
{
namespace bp = boost::python;

// Text as the module's signatures carry it. Game text is bytes and may hold anything
// (network names, map authors): it reaches Python decoded as UTF-8 with surrogateescape and
// comes back encoded the same way, byte for byte. Plain std::string would use the binding
// library's strict built-in conversion, which raises on the first byte that is not UTF-8.
struct Text : std::string
{
    Text() = default;
    Text(const std::string& text) : std::string(text) {}
    Text(std::string&& text) : std::string(std::move(text)) {}
    Text(const char* text) : std::string(text) {}
};

typedef std::vector<Text> StringVector;
typedef std::map<int, Text> IntStringMap;

// The module's form of a game type: text becomes Text, containers of text follow.
template <typename T>
struct Boundary
{
    typedef T type;
};
template <>
struct Boundary<std::string>
{
    typedef Text type;
};
template <>
struct Boundary<const std::string&>
{
    typedef const Text& type;
};
template <>
struct Boundary<std::vector<std::string>>
{
    typedef StringVector type;
};

// A game value in its module form.
template <typename To>
struct Converter
{
    template <typename From>
    static To Do(From&& value)
    {
        return To(std::forward<From>(value));
    }
};
template <>
struct Converter<StringVector>
{
    template <typename Lines>
    static StringVector Do(const Lines& lines)
    {
        return StringVector(lines.begin(), lines.end());
    }
};

// The Python face of a manager: it holds nothing, and every call looks the manager up
// afresh, so a script that keeps it past the manager's life gets a Python error instead
// of a freed object.
template <typename C>
struct Manager
{
    static inline const char* name = "manager";
};

// The manager's instance, or a Python RuntimeError when it does not exist (yet or any more).
template <typename C>
C& Instance()
{
    C* instance = C::getSingletonPtr();
    if (!instance)
    {
        PyErr_SetString(PyExc_RuntimeError, (std::string(Manager<C>::name) + " does not exist").c_str());
        bp::throw_error_already_set();
    }
    return *instance;
}

// getSingleton: the manager's face, checked to exist now.
template <typename C>
Manager<C> GetManager()
{
    Instance<C>();
    return Manager<C>();
}

// A manager's member function as a plain function of its face: `&On<&C::F>::Call`.
template <auto F>
struct On;

template <typename C, typename R, typename... A, R (C::*F)(A...)>
struct On<F>
{
    static typename Boundary<R>::type Call(Manager<C>&, typename Boundary<A>::type... args)
    {
        C& self = Instance<C>();
        if constexpr (std::is_void_v<R>)
            (self.*F)(args...);
        else
            return Converter<typename Boundary<R>::type>::Do((self.*F)(args...));
    }
};

template <typename C, typename R, typename... A, R (C::*F)(A...) const>
struct On<F>
{
    static typename Boundary<R>::type Call(Manager<C>&, typename Boundary<A>::type... args)
    {
        const C& self = Instance<C>();
        if constexpr (std::is_void_v<R>)
            (self.*F)(args...);
        else
            return Converter<typename Boundary<R>::type>::Do((self.*F)(args...));
    }
};

// A manager's data member as a property of its face.
template <auto M>
struct Field;

template <typename C, typename T, T C::*M>
struct Field<M>
{
    static typename Boundary<T>::type Get(Manager<C>&) { return Instance<C>().*M; }
    static void Set(Manager<C>&, typename Boundary<const T&>::type value) { Instance<C>().*M = value; }
};

// Registers a manager's face under the name, with getSingleton first.
template <typename C>
bp::class_<Manager<C>> ManagerClass(const char* name)
{
    Manager<C>::name = name;
    bp::class_<Manager<C>> face(name, bp::no_init);
    face.def("getSingleton", &GetManager<C>).staticmethod("getSingleton");
    return face;
}

// Getter and setter of a text data member.
template <typename C, std::string C::*M>
Text GetText(const C& self)
{
    return self.*M;
}
template <typename C, std::string C::*M>
void SetText(C& self, const Text& value)
{
    self.*M = value;
}

// A render system as scripts hold it: found by name at each use, so a kept one never
// outlives the engine's.
struct RenderSystemHandle
{
    Text name;
    bool operator==(const RenderSystemHandle& other) const { return name == other.name; }
};
typedef std::vector<RenderSystemHandle> RenderSystemList;

// A render system's configuration option, copied out of the engine.
struct ConfigOptionRecord
{
    std::string name;
    std::string currentValue;
    StringVector possibleValues;
    bool immutable = false;
};
typedef std::map<Text, ConfigOptionRecord> ConfigOptionMap;

// The catalogue's tables keyed by Text, as copies.
typedef std::map<Text, THEME> StringThemeMap;
typedef std::map<Text, BLOCK_TYPE> StringBlockTypeMap;

// A player as scripts hold it: a weak reference, so a script never extends a player's
// life; once the player is gone every use raises a Python RuntimeError.
struct PlayerHandle
{
    boost::weak_ptr<CPlayer> player;
    CPlayer& Get() const;
};

// A bot as scripts hold it: the player's weak reference, under the bot's own class.
struct BotHandle : PlayerHandle
{
};

// An entry of the bot list: a weak reference, whose get raises once the game has removed the
// bot. Two entries are equal when they refer to the same bot, alive or not.
struct BotReference
{
    boost::weak_ptr<CPlayerBot> bot;
    bool operator==(const BotReference& other) const
    {
        return !bot.owner_before(other.bot) && !other.bot.owner_before(bot);
    }
};
typedef std::vector<BotReference> BotVector;

// Registers the converters of Text (a second call does nothing).
void RegisterTextConverters();

// The module body, in registration order.
void RegisterFunctions();
void RegisterEnumerations();
void RegisterRecords();
void RegisterGameClasses();        // CGame, CGameMode
void RegisterNetworkClass();       // CNetwork
void RegisterInterfaceClasses();   // CRocketInterface, CUserInterface
void RegisterWorldClass();         // CWorld
void RegisterDeviceClasses();      // CSound, CInput
void RegisterPlayerClasses();      // CPlayer, CPlayerBot, CPlayerBotSharedPtr
void RegisterServerListClasses();  // CMasterClient, CLANFinder, CServersDataSource
void RegisterOverlayClasses();     // CMiniMap, CCompositorEffects
void RegisterEngineClasses();      // Root, RenderSystem, ConfigOption, ResourceGroupManager, ColourValue
void RegisterContainers();

}
