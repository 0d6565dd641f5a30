// Deleters for engine objects of the main scene.
#include "app/SceneDeleters.h"

#include "app/Game.h"

#include <OgreEntity.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <unordered_map>
#include <unordered_set>

// Releases engine entities and scene nodes through the game's scene manager. Both deleters do
// nothing once the game or its scene manager is gone, so a late release does not call into a
// missing manager. NodeDeleter detaches the node's objects first and leaves the children and the
// node itself to DestroySceneNode. DetachSceneNodes only unlinks nodes, which still have to be
// destroyed afterwards.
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
    DestroySceneNode(game->sceneManager, node);
}

void DestroySceneNode(Ogre::SceneManager* sceneManager, Ogre::SceneNode* node)
{
    if (!sceneManager || !node)
        return;
    node->removeAndDestroyAllChildren();
    if (Ogre::Node* parent = node->getParent())
        parent->removeChild(node);
    sceneManager->destroySceneNode(node);
}

void DetachSceneNodes(const std::vector<Ogre::SceneNode*>& nodes)
{
    std::unordered_map<Ogre::Node*, std::unordered_set<Ogre::Node*>> byParent;
    // Null and parentless nodes are skipped, and the set folds duplicates, so no node is removed
    // from its parent twice.
    for (Ogre::SceneNode* node : nodes)
        if (node && node->getParent())
            byParent[node->getParent()].insert(node);
    for (const auto& entry : byParent)
    {
        Ogre::Node* parent = entry.first;
        const std::unordered_set<Ogre::Node*>& leaving = entry.second;
        if (leaving.size() < 16)
        {
            for (Ogre::Node* node : leaving)
                parent->removeChild(node);
            continue;
        }
        // Everyone off, then the others back in their order.
        const Ogre::Node::ChildNodeMap children = parent->getChildren();
        // This empties the parent's own list, so the loop below needs the copy taken above.
        parent->removeAllChildren();
        for (Ogre::Node* child : children)
            if (!leaving.count(child))
                parent->addChild(child);
    }
}
