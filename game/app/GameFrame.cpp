// One iteration of the main loop: loading step, per-frame services, fixed physics steps.
#include "app/Game.h"

#include "gameplay/Entity.h"
#include "gameplay/GameMode.h"
#include "gameplay/Physics.h"
#include "gameplay/Player.h"
#include "network/LANFinder.h"
#include "network/MasterClient.h"
#include "network/Network.h"
#include "presentation/Decal.h"
#include "presentation/Effect.h"
#include "presentation/Input.h"
#include "presentation/MiniMap.h"
#include "presentation/ParticleEffects.h"
#include "presentation/RocketInterface.h"
#include "presentation/Sound.h"
#include "presentation/UserInterface.h"
#include "world/World.h"

#include <OgreCamera.h>
#include <OgreProfiler.h>
#include <OgreSceneNode.h>

#include <algorithm>

namespace
{
// The play camera's mouse offset reaches this many units at the window edge.
const float kCameraOffsetRange = 30.0f;
// Free camera speed, units per second per unit of movement.
const float kFreeCameraSpeed = 30.0f;
// Editor camera: height at zoom 0 and 1, and the preview's turn rate.
const float kEditorZoomHeight = 300.0f;
const float kEditorMinHeight = 25.0f;
const float kEditorSpinDegreesPerSecond = 90.0f;
// Time owed below this is rounding of the millisecond clock against the step length.
const float kOwedTimeEpsilon = 1e-6f;
}

// Runs the per-frame services once on real elapsed time, then as many fixed steps as that time
// calls for. Time-dependent game logic belongs in the step loop, where the length comes from
// GetStep, not in the upper part, where dt varies with the frame rate.
void CGame::Frame()
{
    OgreProfile("Ogre Main Loop");
    // The return to the menu is only requested by a flag and carried out here, before the frame
    // touches entities or effects, because SetGameState destroys both.
    if (returnToMenu)
    {
        SetGameState(MAIN_MENU);
        returnToMenu = false;
    }
    ProcessLoadStep();

    // Frame time from the millisecond clock; a clock that stands or runs back gives 0.
    const unsigned long reading = clockSource();
    // The comparison comes before the subtraction because the readings are unsigned: a clock that
    // ran back by 1 ms would otherwise wrap to an enormous frame time.
    const float dt = reading > previousClockReading ? float(reading - previousClockReading) * 0.001f : 0.0f;
    previousClockReading = reading;
    // Negative means simulation time is owed. With a step of 0.02 s, a 0.05 s frame runs three
    // steps and leaves +0.01, which the next frame uses up first.
    frameAccumulator -= dt;

    if (masterClient)
        masterClient->Update(dt);
    if (lanFinder)
        lanFinder->Update(dt);
    UpdateConsoleInput();

    // Effects may remove themselves or others; deletion waits for the end of the pass.
    {
        // The copy keeps the iteration valid while effects come and go, and the lookup in the live
        // list skips those removed earlier in the pass. An effect added during the pass gets its
        // first update next frame.
        const std::vector<CEffect*> pass = effects;
        inEffectPass = true;
        for (CEffect* effect : pass)
            if (std::find(effects.begin(), effects.end(), effect) != effects.end())
                effect->Update(dt);
        inEffectPass = false;
        DeleteRemovedEffects();
    }

    for (auto it = decals.begin(); it != decals.end();)
    {
        if ((*it)->Update(dt))
            it = decals.erase(it);
        else
            ++it;
    }

    if (!dedicated)
    {
        UpdatePlayerNameTags(dt);
        userInterface->Update(dt);
        rocketInterface->UpdateScoreBoard(dt);
        miniMap->Update(dt);
        sound->Update(dt);
        UpdateMiniMapDots();
        for (auto& entry : entities)
            entry.second->SyncFromPhysics();
        physics->RenderDebug();
        world->RenderWayPoints();
    }

    int steps = 0;
    bool rendered = false;
    while (frameAccumulator < -kOwedTimeEpsilon)
    {
        const float step = GetStep();
        gameTime += step;
        frameAccumulator += step;

        // timeLimit is in minutes and 0 means no limit: 10 ends the match once the match time
        // passes 600 s. A network client does not decide this itself.
        if (timeLimit > 0 && GetMatchTime() > float(timeLimit) * 60.0f && !network->IsClient())
            SetEndOfGame(true);

        // During the pause the world stands still, but input and network still run and game time
        // still advances.
        if (endOfGame)
        {
            if (endOfGameTimer.Advance(step))
            {
                world->LoadNextMapInCycle();
                SetEndOfGame(false);
            }
            input->Update(step);
            network->Update(step);
        }
        else
        {
            // While this is set, RemoveEntity only queues, so no entity leaves the registry
            // between Simulate and FetchResults. It must be cleared before ProcessPendingRemovals,
            // which does nothing while it is set.
            inPhysicsStep = true;
            OgreProfileBegin("Physics");
            physics->Simulate(step);
            // Drawing happens inside the first step only; catch-up steps later in the same frame
            // simulate without drawing.
            if (steps == 0)
            {
                PresentFrame();
                rendered = true;
            }
            physics->FetchResults();
            OgreProfileEnd("Physics");
            inPhysicsStep = false;

            ProcessPendingRemovals();
            if (!dedicated)
            {
                PlaceCamera(step);
                input->Update(step);
                particleEffects->Update(step);
            }
            world->UpdateEntities(step);
            network->Update(step);
            gameMode->Update(step);

            {
                OgreProfile("Entities");
                // Updates may add or remove entities, which would upset iteration over the
                // registry. The shared pointers also keep an entity removed during the pass alive
                // until the pass ends.
                std::vector<boost::shared_ptr<CEntity>> pass;
                pass.reserve(entities.size());
                for (auto& entry : entities)
                    pass.push_back(entry.second);
                for (auto& entity : pass)
                    entity->Update(step);
            }

            if (botFillTimer.Advance(step))
                UpdateBotFill();
        }

        // After too many steps the remaining debt is dropped: the game runs slower than real time
        // instead of falling further behind with every frame.
        if (++steps == maxStepsPerFrame)
        {
            frameAccumulator = 0.0f;
            break;
        }
    }
    // Covers frames that owed no step and frames spent in the end-of-game pause.
    if (!rendered)
        PresentFrame();
}

void CGame::PlaceCamera(float step)
{
    if (!camera)
        return;
    if (gameState == PLAY)
    {
        if (!viewedPlayer.expired())
        {
            // The mouse pulls the view toward the window edge it points at; the target
            // keeps its value while an interface window is open.
            if (!rocketInterface->IsWindowOpen())
            {
                cameraTarget.x = (input->pointerX - 0.5f) * kCameraOffsetRange * GetAspectRatio();
                cameraTarget.z = (input->pointerY - 0.5f) * kCameraOffsetRange;
            }
            float blend = 2.0f * step;
            if (blend > 1.0f)
                blend = 0.0f;
            // Each step closes 2 * step of the remaining gap, 4 percent at 0.02 s, so the view
            // glides toward the target.
            cameraOffset += (cameraTarget - cameraOffset) * blend;
            const boost::shared_ptr<CPlayer> viewed = viewedPlayer.lock();
            viewed->UpdateCamera(camera, cameraOffset);
            if (!rocketInterface->IsWindowOpen() && (viewed->inEyes || viewed->inEyesBlend > 0))
                input->CenterMouse();
            return;
        }
        if (!rocketInterface->IsWindowOpen())
            input->CenterMouse();
        // Local space makes the movement follow the camera's own axes.
        camera->getParentSceneNode()->translate(freeCameraMove * kFreeCameraSpeed * step, Ogre::Node::TS_LOCAL);
    }
    else if (gameState == EDIT)
    {
        editorSpinAngle += Ogre::Degree(kEditorSpinDegreesPerSecond * step).valueRadians();
        if (editorSpinAngle > Ogre::Math::TWO_PI)
            editorSpinAngle -= Ogre::Math::TWO_PI;
        if (editorSpinNode)
            editorSpinNode->setOrientation(Ogre::Quaternion(Ogre::Radian(editorSpinAngle), Ogre::Vector3::UNIT_Y));

        Ogre::SceneNode* node = camera->getParentSceneNode();
        Ogre::Vector3 position = node->getPosition();
        // Height follows from the zoom alone: 325 units at zoom 0, 175 at 0.5 and 25 at 1.
        position.y = (1.0f - input->editorZoom) * kEditorZoomHeight + kEditorMinHeight;
        // Speed grows with height, from 12.5 units per second at 25 units up to 162.5 at 325, so
        // panning feels alike at each zoom.
        position += freeCameraMove * (position.y * 0.5f) * step;
        const float size = world->GetSquareSize();
        position.x = Ogre::Math::Clamp(position.x, 0.0f, world->GetWidth() * size);
        position.z = Ogre::Math::Clamp(position.z, 0.0f, world->GetHeight() * size);
        node->setPosition(position);
    }
}
