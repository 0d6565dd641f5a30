// Comparison of math values within the tolerance that the math and transform tests share.
#pragma once

#include "ZEL/Core/Math.h"

#include <gtest/gtest.h>

const float TOLERANCE = 1e-5f;

inline void ExpectNear(const ZEL::Core::Vector3f& expected, const ZEL::Core::Vector3f& actual)
{
  EXPECT_NEAR(expected.x, actual.x, TOLERANCE);
  EXPECT_NEAR(expected.y, actual.y, TOLERANCE);
  EXPECT_NEAR(expected.z, actual.z, TOLERANCE);
}
