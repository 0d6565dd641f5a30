// Short-lived scene effects registered with and updated by CGame.
#pragma once

// Owned by CGame's effect list once registered (CGame::AddEffect). Update runs once
// per rendered frame; an effect whose life ends removes itself (CGame::RemoveEffect).
class CEffect
{
public:
    virtual ~CEffect() = default;
    virtual void Update(float dt) { (void)dt; }
};
