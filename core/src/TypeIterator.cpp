// The base member iterator: state handling and the calls it forwards to the current member's type.
#include "ZEL/Core/TypeIterator.h"

namespace ZEL {
namespace Core {

// Holds a position among the members of an instance and forwards naming, reading and writing to
// the current member's type. SetIterationState sets that position; until it supplies both a type
// and a member, the forwarding calls report failure or return null. The base class has no members
// to step through, so its Next ends at once.
TypeIterator::TypeIterator(Type* type_, const void* instance_, bool flag_)
    : instance(instance_), type(type_), flag(flag_), currentType(nullptr), currentMember(nullptr) {}

TypeIterator::TypeIterator(const TypeIterator& other)
    : instance(other.instance),
      type(other.type),
      flag(other.flag),
      currentName(other.currentName),
      currentType(other.currentType),
      currentMember(other.currentMember) {}

TypeIterator& TypeIterator::operator=(const TypeIterator& other) {
  instance = other.instance;
  type = other.type;
  flag = other.flag;
  currentName = other.currentName;
  currentType = other.currentType;
  currentMember = other.currentMember;
  return *this;
}

TypeIterator::~TypeIterator() {}

// The iterator must have been created with new and must not be used after this call.
void TypeIterator::Release() {
  delete this;
}

String TypeIterator::GetName() {
  // An explicit name wins; otherwise the member's type supplies one.
  if (!currentName.Empty())
    return currentName;
  if (!currentType || !currentMember)
    return String();
  return currentType->GetInstanceName(currentMember);
}

Type* TypeIterator::GetType() {
  return currentType;
}

bool TypeIterator::Serialise(Stream* stream) {
  if (!currentType || !currentMember)
    return false;
  return currentType->Serialise(stream, currentMember);
}

bool TypeIterator::DeSerialise(Stream* stream) {
  if (!currentType || !currentMember)
    return false;
  return currentType->DeSerialise(currentMember, stream);
}

// Descends into the current member, passing on the flag. Null also results when the member's type
// offers no iterator.
TypeIterator* TypeIterator::CreateChildIterator() {
  if (!currentType || !currentMember)
    return nullptr;
  return currentType->CreateTypeIterator(currentMember, flag);
}

// Stays on the same instance but views it through one of its type's bases. A missing list, an
// index past its end or a null entry gives null.
TypeIterator* TypeIterator::CreateBaseIterator(unsigned int index) {
  if (!type)
    return nullptr;
  const std::vector<Type*>* bases = type->GetBases();
  if (!bases || index >= bases->size() || !(*bases)[index])
    return nullptr;
  return (*bases)[index]->CreateTypeIterator(instance, flag);
}

bool TypeIterator::Next(const String&) {
  return false;
}

void TypeIterator::SetIterationState(const String& name, Type* type_, void* member) {
  currentName = name;
  currentType = type_;
  currentMember = member;
}

}
}
