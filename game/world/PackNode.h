// PackNode.h: a binary tree that places rectangles on a square sheet by halving free space.
#pragma once

#include <OgreVector.h>

// One node of the packing tree. The caller owns the root; every node owns its two children.
// A light-map page lives for one page: the baker makes a root, inserts until a rectangle no
// longer fits, and destroys the root.
class CPackNode
{
public:
    explicit CPackNode(const Ogre::Vector2& size);
    CPackNode(CPackNode* parent, const Ogre::Vector2& min, const Ogre::Vector2& max);
    ~CPackNode();
    CPackNode(const CPackNode&) = delete;
    CPackNode& operator=(const CPackNode&) = delete;

    // Places a rectangle of the given size in this subtree: on success writes its corners (the
    // size at the lower corner of the node that takes it) and, when asked, that node.
    bool Insert(const Ogre::Vector2& size, Ogre::Vector2& outMin, Ogre::Vector2& outMax,
                CPackNode** outNode = nullptr);
    // Splits at the midpoint: 1 across x (left has the lower x half), 2 across y.
    void Split(unsigned axis);
    // Whether this node or any node below it holds a rectangle.
    bool IsOccupied() const;

    CPackNode* parent = nullptr;
    CPackNode* left = nullptr;
    CPackNode* right = nullptr;
    Ogre::Vector2 min = Ogre::Vector2::ZERO;
    Ogre::Vector2 max = Ogre::Vector2::ZERO;
    unsigned split = 0;
    bool used = false;
};
