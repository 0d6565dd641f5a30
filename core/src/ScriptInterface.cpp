// Base of objects that scripts can see.
#include "ZEL/Core/ScriptInterface.h"

namespace ZEL {
namespace Core {

ScriptInterface::ScriptInterface() : ReferenceCountable(1) {}

ScriptInterface::~ScriptInterface() {}

void* ScriptInterface::GetScriptObject() const {
  return nullptr;
}

}
}
