// Intrusive reference counting with a process-wide count of live objects.
#pragma once

#include "ZEL/Core/Platform.h"

namespace ZEL {
namespace Core {

// Base of reference-counted objects. The base never deletes an object: a subclass decides
// what happens when the count reaches zero (OnReferenceDeactivate).
class ZELCORE_API ReferenceCountable {
public:
  ReferenceCountable(int initialCount = 1);
  // A copy is a new object: count 1, one more live object.
  ReferenceCountable(const ReferenceCountable& other);
  virtual ~ReferenceCountable();
  // Assignment leaves both counts alone.
  ReferenceCountable& operator=(const ReferenceCountable& other);

  virtual int GetReferenceCount();
  // Calls OnReferenceActivate when the count has just become 1.
  virtual void AddReference();
  // Calls OnReferenceDeactivate when the count has just become 0.
  virtual void RemoveReference();

  // Logs "%d %s still allocated." on "zel.core" when objects are still alive.
  static void DumpLeakReport();

protected:
  virtual void OnReferenceActivate();
  virtual void OnReferenceDeactivate();

private:
  int referenceCount;
};

}
}
