// Iterators over the members of reflected instances, and the class types that describe
// reflected classes by their member variables and base types.
#pragma once

#include <typeinfo>
#include <type_traits>
#include <vector>

#include "ZEL/Core/Platform.h"
#include "ZEL/Core/String.h"
#include "ZEL/Core/Type.h"

namespace ZEL {
namespace Core {

class Stream;

// Walks the members of one instance, one current member at a time. Made by
// Type::CreateTypeIterator and disposed of with Release. Calls that need a current member give
// an empty name, false or null while there is none.
class ZELCORE_API TypeIterator {
public:
  TypeIterator(Type* type, const void* instance, bool flag);
  TypeIterator(const TypeIterator& other);
  TypeIterator& operator=(const TypeIterator& other);
  virtual ~TypeIterator();

  // Destroys the iterator.
  virtual void Release();
  // The current member's name, or its type's instance name when the name is empty.
  virtual String GetName();
  virtual Type* GetType();
  virtual bool Serialise(Stream* stream);
  virtual bool DeSerialise(Stream* stream);
  // An iterator over the current member's own members, or null.
  virtual TypeIterator* CreateChildIterator();
  // An iterator over the same instance walked as the base type at index, or null.
  virtual TypeIterator* CreateBaseIterator(unsigned int index);
  // Steps to the next member (empty name) or to the named member; false at the end.
  virtual bool Next(const String& name);

protected:
  void SetIterationState(const String& name, Type* type, void* member);

  const void* instance;
  Type* type;
  bool flag;
  String currentName;
  Type* currentType;
  void* currentMember;
};

// Tag for the Bases argument of a class type without reflected bases.
struct TypeBasesNone {};

// The Type of a reflected class T: its member variables (by name, offset, type and element
// count) and its base types. Bases is TypeBasesNone, or a base class whose type is registered
// when this one is built; AddBase adds further bases.
template <typename T, typename Bases>
class ZELCORE_API TypeClass : public Type {
public:
  // One reflected member; a count of 2 or more makes it an array of count elements of type.
  struct Variable {
    String name;
    int offset;
    Type* type;
    int count;
  };

  // An empty name registers the class under the readable name of T.
  explicit TypeClass(const String& name) : Type(TypeInfo(typeid(T)), sizeof(T), name) {
    if (!std::is_same<Bases, TypeBasesNone>::value) {
      if (Type* base = TypeRegistry::GetType(TypeInfo(typeid(Bases))))
        bases.push_back(base);
    }
  }

  // Declares a member; members are walked in the order they were added.
  void AddVariable(const String& name, int offset, Type* type, int count = 1) {
    variables.push_back(Variable{name, offset, type, count});
  }
  void AddBase(Type* base) { bases.push_back(base); }

  const std::vector<Type*>* GetBases() const override { return &bases; }
  TypeIterator* CreateTypeIterator(const void* instance, bool flag) const override {
    return new TypeIteratorVariable(const_cast<TypeClass*>(this), instance, flag);
  }

  // Walks the member variables of one instance of T.
  class TypeIteratorVariable : public TypeIterator {
  public:
    TypeIteratorVariable(TypeClass* classType, const void* instance, bool flag)
        : TypeIterator(classType, instance, flag), index(-1) {}

    TypeIterator* CreateChildIterator() override {
      const std::vector<Variable>& list = Variables();
      if (index < 0 || index >= (int)list.size())
        return nullptr;
      const Variable& v = list[index];
      char* member = static_cast<char*>(const_cast<void*>(instance)) + v.offset;
      if (v.count < 2)
        return v.type ? v.type->CreateTypeIterator(member, flag) : nullptr;
      return new TypeIteratorMultiVariable(v.type, member, flag, v.count);
    }

    // An empty name steps to the next member; a name searches onward from the current
    // member, wrapping round, for the next member of that name.
    bool Next(const String& name) override {
      const std::vector<Variable>& list = Variables();
      const int n = (int)list.size();
      if (name.Empty()) {
        if (index < n)
          ++index;
      } else if (currentMember && name == currentName) {
        return true;
      } else if (n == 0) {
        index = 0;
      } else {
        int start = index + 1;
        if (start >= n)
          start = 0;
        int i = start;
        while (!(list[i].name == name)) {
          i = (i + 1) % n;
          if (i == start)
            break;
        }
        index = list[i].name == name ? i : n;
      }
      if (index >= 0 && index < n) {
        const Variable& v = list[index];
        SetIterationState(v.name, v.type,
                          static_cast<char*>(const_cast<void*>(instance)) + v.offset);
        return true;
      }
      SetIterationState(String(), nullptr, nullptr);
      return false;
    }

  private:
    const std::vector<Variable>& Variables() const {
      return static_cast<const TypeClass*>(type)->variables;
    }

    int index;
  };

  // Walks the elements of an array member; each element is named after its type.
  class TypeIteratorMultiVariable : public TypeIterator {
  public:
    TypeIteratorMultiVariable(Type* elementType, const void* first, bool flag, int count_)
        : TypeIterator(elementType, first, flag), index(-1), count(count_) {}

    bool Next(const String&) override {
      if (index < count)
        ++index;
      if (type && index < count) {
        char* element = static_cast<char*>(const_cast<void*>(instance)) +
                        (size_t)type->GetSize() * (size_t)index;
        SetIterationState(type->GetName(), type, element);
        return true;
      }
      SetIterationState(String(), nullptr, nullptr);
      return false;
    }

  private:
    int index;
    int count;
  };

private:
  std::vector<Variable> variables;
  std::vector<Type*> bases;
};

// The class type of void: no members, no bases, size 0.
template <>
class ZELCORE_API TypeClass<void, void> : public Type {
public:
  explicit TypeClass(const String& name) : Type(TypeInfo(typeid(void)), 0, name) {}
  // No instance of void can be made.
  virtual void* CreateInstance() const { return nullptr; }
};

}
}
