// The process-wide single instance of a polymorphic manager, reached through getSingleton.
#pragma once

#include <cassert>

// Like the engine's singleton template, except that the derived constructor registers
// the instance (RegisterSingleton), once the object's dynamic type is set: the engine's
// template casts `this` to the derived type while the base is still being built, which is
// undefined for classes with virtual functions.
template <typename T>
class ManagerSingleton
{
public:
    ManagerSingleton(const ManagerSingleton&) = delete;
    ManagerSingleton& operator=(const ManagerSingleton&) = delete;

    static T& getSingleton()
    {
        assert(msSingleton);
        return *msSingleton;
    }
    static T* getSingletonPtr() { return msSingleton; }

protected:
    ManagerSingleton() = default;
    ~ManagerSingleton() { msSingleton = nullptr; }
    static void RegisterSingleton(T* instance)
    {
        assert(!msSingleton);
        msSingleton = instance;
    }

    static T* msSingleton;
};

template <typename T>
T* ManagerSingleton<T>::msSingleton = nullptr;
