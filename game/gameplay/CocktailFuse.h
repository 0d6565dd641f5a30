// CocktailFuse.h: the banana cocktail's fuse - one curve for the drawn mesh and for the spark
// that burns along it. Rows 0, 50 and 99 of the spark's tables are fixed points of the fuse.
#pragma once

#include <OgreVector.h>

namespace CocktailFuse
{
const int kRows = 100;
// The fixed rows: where the fuse meets the banana (0), its middle (50) and its fresh end (99),
// with the fuse's direction at each.
const Ogre::Vector3 kPoints[3] = {Ogre::Vector3(-1.3995f, -1.00977f, 2.11487f),
                                  Ogre::Vector3(-1.62293f, -1.00878f, 2.82604f),
                                  Ogre::Vector3(-1.30651f, -0.716426f, 3.25073f)};
const Ogre::Vector3 kDirections[3] = {Ogre::Vector3(-0.681968f, 0.0f, 0.731382f),
                                      Ogre::Vector3(0.323865f, 0.135725f, 0.936317f),
                                      Ogre::Vector3(0.589045f, 0.675306f, 0.443832f)};

// The fuse at t in [0, 1] from the banana to the fresh end: the quadratic through the fixed
// points at t = 0, 50/99 and 1.
inline Ogre::Vector3 Point(float t)
{
    const float t1 = 50.0f / 99.0f;
    const float l0 = (t - t1) * (t - 1) / (t1 * 1), l1 = t * (t - 1) / (t1 * (t1 - 1)), l2 = t * (t - t1) / (1 - t1);
    return kPoints[0] * l0 + kPoints[1] * l1 + kPoints[2] * l2;
}

// Row i of the spark's tables: the point on the curve (the fixed rows exactly) and the unit
// direction blended between the fixed ones.
inline Ogre::Vector3 RowPoint(int i)
{
    if (i == 0 || i == 50 || i == 99)
        return kPoints[i == 0 ? 0 : i == 50 ? 1 : 2];
    return Point(float(i) / 99.0f);
}

inline Ogre::Vector3 RowDirection(int i)
{
    const int from = i < 50 ? 0 : 1;
    const float f = i < 50 ? float(i) / 50.0f : float(i - 50) / 49.0f;
    if (f <= 0.0f)
        return kDirections[from];
    if (f >= 1.0f)
        return kDirections[from + 1];
    return (kDirections[from] * (1 - f) + kDirections[from + 1] * f).normalisedCopy();
}
} // namespace CocktailFuse
