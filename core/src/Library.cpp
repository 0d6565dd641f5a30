// The core library's process-wide state, defined in this one translation unit so that it is
// built in a fixed order when the library loads and torn down in reverse when it unloads.
#include "ZEL/Core/Core.h"
#include "CoreState.h"

#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace ZEL {
namespace Core {

// 0. Constant-initialised state: ready before anything is constructed, never destroyed.
namespace {
char emptyStringBuffer[4];
}
char* StringStorage::empty_string = emptyStringBuffer;
StringStore* State::stringStore = nullptr;
char State::formatBuffer[1024];
LogInterface* State::logSink = nullptr;
int State::liveObjects = 0;
std::unordered_map<const char*, const char*>* State::readableTypeNames = nullptr;
StreamLocator::ProtocolList* StreamLocator::protocols = nullptr;

// 1. Data-source column names (creates the string store).
const String DataSource::CHILD_SOURCE("#child_data_source");
const String DataSource::DEPTH("#depth");
const String DataSource::NUM_CHILDREN("#num_children");

// 2. Data-source registry.
State::DataSourceRegistry State::dataSources;

// 3. Dictionary deleted-entry key, made unique by the key object's own address.
const String State::dictionaryDeletedKey(128, "###DUMMYZELDICTKEY%" PRIuPTR "###",
                                         (uintptr_t)&State::dictionaryDeletedKey);

// 4. Factory registry of makers.
State::FactoryRegistry State::factory;

// 5. Random seed, stream protocol list. At unload the protocols go first, then the string
// store; strings released after that go straight back to the C allocator.
class LibraryLifeCycle {
public:
  LibraryLifeCycle() {
    srand((unsigned int)time(nullptr));
    StreamLocator::OnLibraryStartup();
  }
  ~LibraryLifeCycle() {
    StreamLocator::OnLibraryShutdown();
    StringStorage::OnLibraryShutdown();
  }
};
static LibraryLifeCycle lifeCycle;

// 6. Type registry with the intrinsic types and the class type of ScriptInterface.
TypeRegistry::Maps* TypeRegistry::maps = nullptr;
TypeRegistry TypeRegistry::instance;

// Called by the registry's construction. The built-in types are made here once, in
// registration order; they are complete before the registry is, so they are destroyed after
// it, in reverse order of their creation.
void TypeRegistry::RegisterBuiltinTypes() {
  static TypeIntrinsic<int> typeInt{String()};
  static TypeIntrinsic<unsigned int> typeUnsignedInt{String()};
  static TypeIntrinsic<float> typeFloat{String()};
  static TypeIntrinsic<bool> typeBool{String()};
  static TypeIntrinsic<char> typeChar{String()};
  static TypeIntrinsic<unsigned short> typeUnsignedShort{String()};
  static TypeIntrinsic<URL> typeURL{String()};
  static TypeIntrinsic<Vector2i> typeVector2i{String("Vector2i")};
  static TypeIntrinsic<Vector2f> typeVector2f{String("Vector2f")};
  static TypeIntrinsic<Vector3i> typeVector3i{String("Vector3i")};
  static TypeIntrinsic<Vector3f> typeVector3f{String("Vector3f")};
  static TypeIntrinsic<Vector4i> typeVector4i{String("Vector4i")};
  static TypeIntrinsic<Vector4f> typeVector4f{String("Vector4f")};
  static TypeIntrinsic<Colourf> typeColourf{String("Colourf")};
  static TypeIntrinsic<Colourb> typeColourb{String("Colourb")};
  static TypeIntrinsic<Quaternion> typeQuaternion{String()};
  static TypeIntrinsic<String> typeString{String("String")};
  static TypeIntrinsic<double> typeTime{String("Time")};
  static TypeClass<ScriptInterface, TypeBasesNone> typeScriptInterface{String()};
}

// 7. Class type of void.
static TypeClass<void, void> typeVoid{String()};

}
}
