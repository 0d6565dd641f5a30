// Deleters for shared pointers that own engine objects of the main scene.
#pragma once

namespace Ogre
{
class Entity;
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
