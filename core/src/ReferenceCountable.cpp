// Intrusive reference counts and the count of live objects.
#include "ZEL/Core/ReferenceCountable.h"

#include "ZEL/Core/Log.h"
#include "CoreState.h"

namespace ZEL {
namespace Core {

// Counts an object's holders and calls a hook when that count goes from 0 to 1 or from 1 to 0.
// Both hooks are empty here, so subclasses give them meaning. Construction and destruction also
// keep a shared tally, which the leak report reads.
ReferenceCountable::ReferenceCountable(int initialCount) : referenceCount(initialCount) {
  ++State::liveObjects;
}

ReferenceCountable::ReferenceCountable(const ReferenceCountable&) : referenceCount(1) {
  ++State::liveObjects;
}

ReferenceCountable::~ReferenceCountable() {
  --State::liveObjects;
}

// Assignment changes an object's contents, not who holds it, so the target keeps its own count.
ReferenceCountable& ReferenceCountable::operator=(const ReferenceCountable&) {
  return *this;
}

int ReferenceCountable::GetReferenceCount() {
  return referenceCount;
}

void ReferenceCountable::AddReference() {
  if (++referenceCount == 1)
    OnReferenceActivate();
}

void ReferenceCountable::RemoveReference() {
  if (--referenceCount == 0)
    OnReferenceDeactivate();
}

void ReferenceCountable::DumpLeakReport() {
  if (State::liveObjects > 0)
    Log::Message("zel.core", Log::LT_ERROR, "%d %s still allocated.", State::liveObjects,
                 State::liveObjects == 1 ? "object" : "objects");
}

void ReferenceCountable::OnReferenceActivate() {}

void ReferenceCountable::OnReferenceDeactivate() {}

}
}
