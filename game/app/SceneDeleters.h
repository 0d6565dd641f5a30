// Deleters for shared pointers that own engine objects of the main scene.
#pragma once

#include <vector>

namespace Ogre
{
class Entity;
class SceneManager;
class SceneNode;
}

// Destroys the engine entity through the game's scene manager.
struct EntityDeleter
{
    void operator()(Ogre::Entity* entity) const;
};

// Detaches every object from the node, then removes and destroys the node.
struct NodeDeleter
{
    void operator()(Ogre::SceneNode* node) const;
};

// Destroys the node with everything below it. The node leaves its parent by pointer, never by
// a child index (indices are 16 bits wide and wrap on a parent with more children).
void DestroySceneNode(Ogre::SceneManager* sceneManager, Ogre::SceneNode* node);

// Takes the nodes off their parents at once, in time linear in the parents' children: tearing
// down a world of many thousand nodes one removal at a time is quadratic.
void DetachSceneNodes(const std::vector<Ogre::SceneNode*>& nodes);
