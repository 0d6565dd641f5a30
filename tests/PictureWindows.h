// Clears the windows a fresh map puts over play, so window tests picture the game itself.
#pragma once

#include "app/Game.h"
#include "presentation/RocketInterface.h"
#include "ui/Core.h"

// The light-map question is answered as its Skip button answers it; the team choice is closed as
// its Close button does (the tests place their players themselves).
inline void CloseQuestionWindows(CGame& game)
{
    ui::Context* context = game.rocketInterface ? game.rocketInterface->GetContext() : nullptr;
    if (!context)
        return;
    if (ui::ElementDocument* question = context->GetDocument("lightmaps"))
    {
        question->Close();
        game.CreateLightMaps(false);
    }
    if (ui::ElementDocument* teams = context->GetDocument("selectteam"))
        teams->Close();
}
