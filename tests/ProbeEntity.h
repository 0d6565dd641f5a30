// A test entity that counts its updates and destruction and may act during either.
#pragma once

#include "gameplay/Entity.h"

#include <functional>

class ProbeEntity : public CEntity
{
public:
    explicit ProbeEntity(int* destroyed = nullptr, const char* className = "CProbe")
        : CEntity(className), destroyed(destroyed) {}
    ~ProbeEntity() override
    {
        if (destroyed)
            ++*destroyed;
        if (onDestroy)
            onDestroy();
    }
    void Update(float) override
    {
        ++updates;
        if (onUpdate)
            onUpdate();
    }
    int updates = 0;
    std::function<void()> onUpdate;
    std::function<void()> onDestroy;

private:
    int* destroyed;
};
