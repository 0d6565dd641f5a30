// A node of a hierarchy of 3D transforms whose world matrices are refreshed on demand.
#pragma once

#include "ZEL/Core/Math.h"
#include "ZEL/Core/Platform.h"

#include <vector>

namespace ZEL {
namespace Core {

// Holds a local placement (translation, rotation and scale, or a whole matrix), an optional
// pivot, a parent and children. The world matrix is the parent's world matrix times the local
// one; changes mark the subtree, and reading a world matrix refreshes only marked ancestors.
// Nodes are owned by their users; the hierarchy keeps plain pointers.
class ZELCORE_API Transform {
public:
  Transform();
  Transform(const Transform& other);
  virtual ~Transform();

  // Copies the placement; the target leaves its parent, keeps its children and marks them.
  Transform& operator=(const Transform& other);

  void SetLocalTranslation(const Vector3f& translation);
  void SetLocalTranslation(const Vector2f& translation);
  void SetLocalRotation(const Quaternion& rotation);
  // rotation = rotation * the given one (the given one applied first).
  void AddLocalRotation(const Quaternion& rotation);
  void SetLocalScale(const Vector3f& scale);
  // Switches to matrix mode; the matrix is combined with the pivot when one is set.
  void SetLocalTransform(const Matrix& matrix);
  void SetPivotMatrix(const Matrix& pivot);

  const Vector3f& GetLocalTranslation() const;
  const Quaternion& GetLocalRotation() const;
  const Vector3f& GetLocalScale() const;
  const Matrix& GetPivotMatrix() const;
  const Matrix& GetLocalTransform() const;
  const Matrix& GetWorldTransform();

  Transform* GetParentTransform();
  const Transform* GetParentTransform() const;

  // Makes this node the child's parent. A child that is this node or one of its ancestors
  // is refused, so the hierarchy stays a tree.
  void AttachTransform(Transform* child);
  void DetachTransform(Transform* child);

  void UpdateLocalTransform() const;
  void UpdateWorldTransform() const;

private:
  enum {
    PART_MODE = 1,  // local matrix built from translation, rotation and scale
    DIRTY = 2,      // world matrix to be refreshed from the parent
    HAS_PIVOT = 4,
  };

  // Marks this node and its unmarked descendants for refresh.
  void PropagateDirtyTransform();

  mutable unsigned int flags;
  std::vector<Transform*> children;
  Transform* parent;
  Vector3f localTranslation;
  Quaternion localRotation;
  Vector3f localScale;
  mutable Matrix localTransform;
  Matrix pivotTransform;
  mutable Matrix worldTransform;
};

}
}
