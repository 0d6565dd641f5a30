// Transform hierarchy: local placement, lazy world matrices and parent/child links.
#include "ZEL/Core/Transform.h"

#include <algorithm>

namespace ZEL {
namespace Core {

// Keeps a tree of placements and works out world matrices only on request. The setters store a
// part or a whole matrix, then mark the node and its descendants DIRTY; GetWorldTransform brings a
// dirty node's parents up to date and multiplies the parent's world matrix by the local one.
// Descendants of a dirty node are dirty too, which lets marking stop at the first node already
// marked. Parent and child hold plain pointers to each other, and a node never deletes its
// children.
Transform::Transform()
  : flags(PART_MODE | DIRTY), parent(nullptr), localTranslation(0, 0, 0),
    localRotation(Quaternion::Identity()), localScale(1, 1, 1),
    localTransform(Matrix::Identity()), pivotTransform(Matrix::Identity()),
    worldTransform(Matrix::Identity())
{
}

Transform::Transform(const Transform& other) : Transform()
{
  *this = other;
}

Transform::~Transform()
{
  if (parent)
    parent->DetachTransform(this);
  for (Transform* child : children)
  {
    // The link is cut directly because DetachTransform would erase from the list this loop is
    // walking.
    child->parent = nullptr;
    child->PropagateDirtyTransform();
  }
}

Transform& Transform::operator=(const Transform& other)
{
  if (this == &other)
    return *this;

  // The assigned node leaves its own parent but keeps its children; the links of the other node
  // are not copied.
  if (parent)
    parent->DetachTransform(this);

  flags = other.flags;
  localTranslation = other.localTranslation;
  localRotation = other.localRotation;
  localScale = other.localScale;
  localTransform = other.localTransform;
  pivotTransform = other.pivotTransform;
  worldTransform = other.worldTransform;

  // The children's world matrices depend on the placement just replaced.
  flags &= ~DIRTY;
  // With DIRTY still set this call would return at once and leave the children unmarked.
  PropagateDirtyTransform();
  return *this;
}

void Transform::SetLocalTranslation(const Vector3f& translation)
{
  localTranslation = translation;
  flags |= PART_MODE;
  PropagateDirtyTransform();
}

void Transform::SetLocalTranslation(const Vector2f& translation)
{
  SetLocalTranslation(Vector3f(translation.x, translation.y, 0));
}

void Transform::SetLocalRotation(const Quaternion& rotation)
{
  localRotation = rotation;
  flags |= PART_MODE;
  PropagateDirtyTransform();
}

void Transform::AddLocalRotation(const Quaternion& rotation)
{
  SetLocalRotation(localRotation * rotation);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
  localScale = scale;
  flags |= PART_MODE;
  PropagateDirtyTransform();
}

// Switches to matrix mode. The pivot is multiplied in here because UpdateLocalTransform leaves the
// matrix alone until a part setter turns PART_MODE on again. The stored translation, rotation and
// scale keep their earlier values.
void Transform::SetLocalTransform(const Matrix& matrix)
{
  localTransform = (flags & HAS_PIVOT) ? matrix * pivotTransform : matrix;
  flags &= ~PART_MODE;
  PropagateDirtyTransform();
}

void Transform::SetPivotMatrix(const Matrix& pivot)
{
  pivotTransform = pivot;
  flags |= HAS_PIVOT;
  PropagateDirtyTransform();
}

const Vector3f& Transform::GetLocalTranslation() const
{
  return localTranslation;
}

const Quaternion& Transform::GetLocalRotation() const
{
  return localRotation;
}

const Vector3f& Transform::GetLocalScale() const
{
  return localScale;
}

const Matrix& Transform::GetPivotMatrix() const
{
  return pivotTransform;
}

const Matrix& Transform::GetLocalTransform() const
{
  UpdateLocalTransform();
  return localTransform;
}

const Matrix& Transform::GetWorldTransform()
{
  UpdateWorldTransform();
  return worldTransform;
}

Transform* Transform::GetParentTransform()
{
  return parent;
}

const Transform* Transform::GetParentTransform() const
{
  return parent;
}

void Transform::AttachTransform(Transform* child)
{
  if (!child)
    return;
  // Refuses this node itself and any of its ancestors, since a cycle would make the recursive
  // updates endless.
  for (const Transform* node = this; node; node = node->parent)
    if (node == child)
      return;

  // Detaching first also covers a child already attached here: it moves to the end of the list and
  // is not listed twice.
  if (child->parent)
    child->parent->DetachTransform(child);
  child->parent = this;
  children.push_back(child);
  child->PropagateDirtyTransform();
}

void Transform::DetachTransform(Transform* child)
{
  auto found = std::find(children.begin(), children.end(), child);
  if (found == children.end())
    return;
  children.erase(found);
  child->parent = nullptr;
  child->PropagateDirtyTransform();
}

void Transform::UpdateLocalTransform() const
{
  if (!(flags & PART_MODE))
    return;
  localTransform = Matrix::ConstructFromQuaternion(localRotation, localTranslation);
  if (localScale != Vector3f(1, 1, 1))
    localTransform *= Matrix::ConstructFromScale(localScale);
  if (flags & HAS_PIVOT)
    localTransform *= pivotTransform;
}

void Transform::UpdateWorldTransform() const
{
  if (!parent)
  {
    UpdateLocalTransform();
    worldTransform = localTransform;
    flags &= ~DIRTY;
    return;
  }

  if (flags & DIRTY)
  {
    // The parent must be current before its world matrix is read below. A clean node can skip
    // this, because its ancestors are clean as well.
    parent->UpdateWorldTransform();
    flags &= ~DIRTY;
  }
  worldTransform = parent->worldTransform;
  UpdateLocalTransform();
  worldTransform *= localTransform;
}

void Transform::PropagateDirtyTransform()
{
  if (flags & DIRTY)
    return;
  flags |= DIRTY;
  for (Transform* child : children)
    child->PropagateDirtyTransform();
}

}
}
