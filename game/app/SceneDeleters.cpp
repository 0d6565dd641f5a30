// Deleters for engine objects of the main scene.
#include "app/SceneDeleters.h"

#include "app/Game.h"

#include <OgreEntity.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

void EntityDeleter::operator()(Ogre::Entity* entity) const
{
    CGame* game = CGame::getSingletonPtr();
    if (entity && game && game->sceneManager)
        game->sceneManager->destroyEntity(entity);
}

void NodeDeleter::operator()(Ogre::SceneNode* node) const
{
    CGame* game = CGame::getSingletonPtr();
    if (!node || !game || !game->sceneManager)
        return;
    node->detachAllObjects();
    if (node->getParent())
        node->getParent()->removeChild(node);
    game->sceneManager->destroySceneNode(node->getName());
}
