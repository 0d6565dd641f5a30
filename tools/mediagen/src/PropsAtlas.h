// Cells of "props.png", the shared texture of weapons, items and projectiles.
#pragma once

#include "MeshBuilder.h"

namespace mediagen
{

enum class PropRegion
{
    GunMetal, DarkMetal, Wood, Steel,
    Wrap, Gold, Banana, Glass,
    Coconut, Red, WhiteCross, Green,
    Shock, Flame, Rubber, Tint,
};

// The cell of a region on a 4 x 4 grid, shrunk by `inset` texels (of 512) so filtering stays inside.
inline UvRect PropRect(PropRegion r, float inset = 6)
{
    int i = static_cast<int>(r);
    float u = (i % 4) * 0.25f, v = (i / 4) * 0.25f, e = inset / 512.0f;
    return {u + e, v + e, u + 0.25f - e, v + 0.25f - e};
}

} // namespace mediagen
