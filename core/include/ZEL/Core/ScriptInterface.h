// Reference-counted objects that may have a counterpart on the scripting side.
#pragma once

#include "ZEL/Core/ReferenceCountable.h"

namespace ZEL {
namespace Core {

// Base of objects that scripts can see; starts with one reference.
class ZELCORE_API ScriptInterface : public ReferenceCountable {
public:
  ScriptInterface();
  virtual ~ScriptInterface();
  // The script-side object of this instance, null in the base.
  virtual void* GetScriptObject() const;
};

}
}
