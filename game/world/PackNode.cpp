// PackNode.cpp: rectangle packing for light-map pages.
#include "world/PackNode.h"

CPackNode::CPackNode(const Ogre::Vector2& size) : max(size)
{
}

CPackNode::CPackNode(CPackNode* parent, const Ogre::Vector2& min, const Ogre::Vector2& max)
    : parent(parent), min(min), max(max)
{
}

CPackNode::~CPackNode()
{
    delete left;
    delete right;
}

bool CPackNode::Insert(const Ogre::Vector2& r, Ogre::Vector2& outMin, Ogre::Vector2& outMax, CPackNode** outNode)
{
    // An empty request would descend for ever.
    if (used || !(r.x > 0) || !(r.y > 0))
        return false;
    const Ogre::Vector2 s = max - min;
    if (s.x < r.x || s.y < r.y)
        return false;
    if (!split)
    {
        // A request relatively wider than the node splits across y; ties split across x.
        // Compared as products so that zero sides never divide.
        Split(r.x * s.y > s.x * r.y ? 2 : 1);
    }
    if (left->Insert(r, outMin, outMax, outNode) || right->Insert(r, outMin, outMax, outNode))
        return true;
    if (IsOccupied())
        return false;
    used = true;
    outMin = min;
    outMax = min + r;
    if (outNode)
        *outNode = this;
    return true;
}

void CPackNode::Split(unsigned axis)
{
    if (left || right)
        return;
    const Ogre::Vector2 mid = (min + max) * 0.5f;
    if (axis == 1)
    {
        left = new CPackNode(this, min, Ogre::Vector2(mid.x, max.y));
        right = new CPackNode(this, Ogre::Vector2(mid.x, min.y), max);
    }
    else
    {
        left = new CPackNode(this, min, Ogre::Vector2(max.x, mid.y));
        right = new CPackNode(this, Ogre::Vector2(min.x, mid.y), max);
    }
    split = axis;
}

bool CPackNode::IsOccupied() const
{
    return used || (left && left->IsOccupied()) || (right && right->IsOccupied());
}
