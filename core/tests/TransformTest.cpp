// Tests of the transform hierarchy.
#include "ZEL/Core/Transform.h"

#include "ExpectNear.h"

#include <gtest/gtest.h>

using namespace ZEL::Core;

namespace {

Vector3f WorldPosition(Transform& t)
{
  return t.GetWorldTransform().GetTranslation();
}

}

TEST(TransformTest, NewNodeIsIdentity)
{
  Transform t;
  EXPECT_EQ(Matrix::Identity(), t.GetWorldTransform());
  EXPECT_EQ(Matrix::Identity(), t.GetLocalTransform());
  EXPECT_EQ(nullptr, t.GetParentTransform());
}

TEST(TransformTest, ChildFollowsParent)
{
  Transform parent, child;
  parent.SetLocalTranslation(Vector3f(10, 0, 0));
  child.SetLocalTranslation(Vector3f(0, 5, 0));
  parent.AttachTransform(&child);
  EXPECT_EQ(&parent, child.GetParentTransform());
  ExpectNear(Vector3f(10, 5, 0), WorldPosition(child));
  parent.SetLocalTranslation(Vector3f(20, 0, 0));
  ExpectNear(Vector3f(20, 5, 0), WorldPosition(child));
}

TEST(TransformTest, GrandchildRefreshedAfterGrandparentChange)
{
  // The grandchild is attached before its parent joins the hierarchy.
  Transform grandparent, child, grandchild;
  child.AttachTransform(&grandchild);
  grandchild.SetLocalTranslation(Vector3f(0, 0, 1));
  ExpectNear(Vector3f(0, 0, 1), WorldPosition(grandchild));
  grandparent.AttachTransform(&child);
  grandparent.SetLocalTranslation(Vector3f(3, 0, 0));
  ExpectNear(Vector3f(3, 0, 1), WorldPosition(grandchild));

  // Refreshing the grandparent alone must not hide the change from the grandchild.
  grandparent.SetLocalTranslation(Vector3f(5, 0, 0));
  WorldPosition(grandparent);
  WorldPosition(child);
  grandparent.SetLocalTranslation(Vector3f(7, 0, 0));
  ExpectNear(Vector3f(7, 0, 1), WorldPosition(grandchild));
}

TEST(TransformTest, PartOrderPivotAndMatrixMode)
{
  Transform t;
  t.SetLocalScale(Vector3f(2, 2, 2));
  t.SetLocalRotation(Quaternion::ConstructFromAxisAngle(Vector3f(0, 0, 1), Math::PI / 2));
  t.SetLocalTranslation(Vector3f(1, 0, 0));
  ExpectNear(Vector3f(1, 2, 0), t.GetWorldTransform() * Vector3f(1, 0, 0));

  // After a whole matrix, a part setter returns to part mode built from the stored parts.
  t.SetLocalTransform(Matrix::ConstructFromTranslation(Vector3f(100, 0, 0)));
  ExpectNear(Vector3f(101, 0, 0), t.GetWorldTransform() * Vector3f(1, 0, 0));
  t.SetLocalTranslation(Vector3f(1, 0, 0));
  ExpectNear(Vector3f(1, 2, 0), t.GetWorldTransform() * Vector3f(1, 0, 0));

  Transform pivoted;
  pivoted.SetPivotMatrix(Matrix::ConstructFromTranslation(Vector3f(0, 0, -1)));
  ExpectNear(Vector3f(0, 0, 0), pivoted.GetWorldTransform() * Vector3f(0, 0, 1));
  pivoted.SetLocalTransform(Matrix::ConstructFromTranslation(Vector3f(5, 0, 0)));
  ExpectNear(Vector3f(5, 0, 0), pivoted.GetWorldTransform() * Vector3f(0, 0, 1));

  Transform rotated;
  Quaternion a = Quaternion::ConstructFromAxisAngle(Vector3f(0, 0, 1), 0.4f);
  Quaternion b = Quaternion::ConstructFromAxisAngle(Vector3f(1, 0, 0), 0.9f);
  rotated.SetLocalRotation(a);
  rotated.AddLocalRotation(b);
  EXPECT_EQ(a * b, rotated.GetLocalRotation());
}

// Rotation and translation do not commute: a pivot applied after the placement instead of
// before it moves the point elsewhere. Both the whole-matrix and the part-mode paths.
TEST(TransformTest, PivotIsAppliedBeforeThePlacement)
{
  const Quaternion quarterZ = Quaternion::ConstructFromAxisAngle(Vector3f(0, 0, 1), Math::PI / 2);
  const Matrix pivot = Matrix::ConstructFromTranslation(Vector3f(1, 0, 0));
  const Matrix placement = Matrix::ConstructFromQuaternion(quarterZ, Vector3f(0, 0, 5));
  struct Case { const char* what; Vector3f point; Vector3f expected; };
  // Through the pivot (+1 along X), then a quarter turn about Z, then up 5 along Z.
  const Case cases[] = {{"origin", Vector3f(0, 0, 0), Vector3f(0, 1, 5)},
                        {"along y", Vector3f(0, 2, 0), Vector3f(-2, 1, 5)},
                        {"along z", Vector3f(0, 0, 1), Vector3f(0, 1, 6)}};

  Transform matrixMode;
  matrixMode.SetPivotMatrix(pivot);
  matrixMode.SetLocalTransform(placement);
  Transform partMode;
  partMode.SetPivotMatrix(pivot);
  partMode.SetLocalRotation(quarterZ);
  partMode.SetLocalTranslation(Vector3f(0, 0, 5));
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ExpectNear(c.expected, matrixMode.GetLocalTransform() * c.point);
    ExpectNear(c.expected, matrixMode.GetWorldTransform() * c.point);
    ExpectNear(c.expected, partMode.GetLocalTransform() * c.point);
    ExpectNear(c.expected, partMode.GetWorldTransform() * c.point);
  }

  // Under a parent the pivoted local matrix comes after the parent's.
  Transform parent;
  parent.SetLocalTranslation(Vector3f(10, 0, 0));
  parent.AttachTransform(&partMode);
  ExpectNear(Vector3f(10, 1, 5), partMode.GetWorldTransform() * Vector3f(0, 0, 0));
  parent.DetachTransform(&partMode);
}

TEST(TransformTest, DetachAndReparent)
{
  Transform first, second, child;
  first.SetLocalTranslation(Vector3f(10, 0, 0));
  second.SetLocalTranslation(Vector3f(0, 20, 0));
  child.SetLocalTranslation(Vector3f(0, 0, 1));
  first.AttachTransform(&child);
  ExpectNear(Vector3f(10, 0, 1), WorldPosition(child));

  second.AttachTransform(&child);
  EXPECT_EQ(&second, child.GetParentTransform());
  ExpectNear(Vector3f(0, 20, 1), WorldPosition(child));
  first.SetLocalTranslation(Vector3f(50, 0, 0));
  ExpectNear(Vector3f(0, 20, 1), WorldPosition(child));

  second.DetachTransform(&child);
  EXPECT_EQ(nullptr, child.GetParentTransform());
  EXPECT_EQ(child.GetLocalTransform(), child.GetWorldTransform());

  // Detaching a node that is not a child leaves its real parent alone.
  first.AttachTransform(&child);
  second.DetachTransform(&child);
  EXPECT_EQ(&first, child.GetParentTransform());
}

TEST(TransformTest, DestroyingAParentFreesItsChildren)
{
  Transform child;
  child.SetLocalTranslation(Vector3f(0, 1, 0));
  {
    Transform parent;
    parent.SetLocalTranslation(Vector3f(9, 0, 0));
    parent.AttachTransform(&child);
    ExpectNear(Vector3f(9, 1, 0), WorldPosition(child));
  }
  EXPECT_EQ(nullptr, child.GetParentTransform());
  ExpectNear(Vector3f(0, 1, 0), WorldPosition(child));

  // A destroyed child leaves its parent's list.
  Transform parent;
  {
    Transform temporary;
    parent.AttachTransform(&temporary);
  }
  parent.SetLocalTranslation(Vector3f(1, 1, 1));
  ExpectNear(Vector3f(1, 1, 1), WorldPosition(parent));
}

// Without marking on assignment, the target's children keep stale world matrices.
TEST(TransformTest, AssignmentMarksChildrenAndLeavesParent)
{
  Transform source, oldParent, target, child;
  source.SetLocalTranslation(Vector3f(4, 0, 0));
  WorldPosition(source);
  oldParent.SetLocalTranslation(Vector3f(0, 100, 0));
  oldParent.AttachTransform(&target);
  target.AttachTransform(&child);
  child.SetLocalTranslation(Vector3f(0, 0, 2));
  ExpectNear(Vector3f(0, 100, 2), WorldPosition(child));

  target = source;
  EXPECT_EQ(nullptr, target.GetParentTransform());
  EXPECT_EQ(&target, child.GetParentTransform());
  ExpectNear(Vector3f(4, 0, 2), WorldPosition(child));
  ExpectNear(Vector3f(4, 0, 0), WorldPosition(target));

  // Copies start without children.
  Transform copy(target);
  ExpectNear(Vector3f(4, 0, 0), WorldPosition(copy));
  copy.SetLocalTranslation(Vector3f(-1, 0, 0));
  ExpectNear(Vector3f(4, 0, 2), WorldPosition(child));

  target = target;
  EXPECT_EQ(&target, child.GetParentTransform());
}

// A cycle would make refreshing and marking recurse forever.
TEST(TransformTest, CyclesAreRefused)
{
  Transform a, b, c;
  a.AttachTransform(&b);
  b.AttachTransform(&c);
  c.AttachTransform(&a);
  EXPECT_EQ(nullptr, a.GetParentTransform());
  a.AttachTransform(&a);
  EXPECT_EQ(nullptr, a.GetParentTransform());
  a.AttachTransform(nullptr);
  a.SetLocalTranslation(Vector3f(1, 0, 0));
  ExpectNear(Vector3f(1, 0, 0), WorldPosition(c));
}
