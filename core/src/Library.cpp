// The core library's process-wide state, defined in this one translation unit so that it is
// built in a fixed order when the library loads and torn down in reverse when it unloads.
#include "ZEL/Core/Core.h"

namespace ZEL {
namespace Core {

// 1. Data-source column names (creates the string store).

// 2. Data-source registry.

// 3. Dictionary deleted-entry key.

// 4. Factory registry of makers.

// 5. Random seed, stream protocol list.

// 6. Type registry with the intrinsic types and the class type of ScriptInterface.

// 7. Class type of void.

}
}
