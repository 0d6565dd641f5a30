// Headless set-up for gameplay tests: engine root without a render system, default hardware
// buffers, the "MainScene" scene manager, a game, physics and world, and meshes built in code.
#pragma once

#include "app/Game.h"
#include "gameplay/Physics.h"
#include "world/World.h"

#include <OgreMesh.h>
#include <OgreVector.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreLogManager.h>
#include <OgreRoot.h>

// A closed box mesh (12 triangles on 8 corners); 16- or 32-bit indices; optionally a second
// sub-mesh using shared vertices.
Ogre::MeshPtr MakeBoxMesh(const std::string& name, const Ogre::Vector3& min, const Ogre::Vector3& max,
                          bool wideIndices = false, bool sharedVertices = false);

class GameplayTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame of the game on its injected clock, dt later: the real frame's physics steps
    // (one for the default 15 ms). 0 only refreshes the physics' query structures.
    void Step(float dt = 0.015f);
    CPhysics& Physics() { return *game->physics; }
    // A loose ball of radius 0.5 and density 1, a projectile's flight body by default.
    phys::Actor* MakeBall(const phys::Vec3& at, int group = PROJECTILE, bool gravity = true);
    phys::Scene& Scene() { return *game->physics->GetScene(); }
    // A flat world box of group 1 whose top is the plane y = 0, 1000 units across.
    phys::Actor* AddFloor();

    std::unique_ptr<Ogre::LogManager> logManager;
    std::unique_ptr<Ogre::Root> root;
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> buffers;
    Ogre::SceneManager* sceneManager = nullptr;
    std::unique_ptr<CGame> game;
    unsigned long now = 0;   // the game's millisecond clock
};
