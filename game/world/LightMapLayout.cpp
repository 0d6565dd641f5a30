// LightMapLayout.cpp: rectangle sizes, page plans and coordinate remapping of light maps.
#include "world/LightMapLayout.h"

#include "world/PackNode.h"

#include <algorithm>
#include <cmath>

namespace
{
// Texels kept between a surface's coordinates and its rectangle's edges, against bleeding.
const float kEdgeTexels = 2.0f;
}

// Example: a 4 x 2 x 4 box has 16 + 16 + 16 = 48 square units; at 8 texels per unit that is about
// 55.4 texels, which the doubling loop raises to 64.
int LightMapSide(const Ogre::Vector3& size, float texelsPerUnit, int maxSide)
{
    const float area = size.x * size.z + 2.0f * size.x * size.y + 2.0f * size.y * size.z;
    const float t = area > 0.0f ? std::sqrt(area) * texelsPerUnit : 0.0f;
    const float s = std::min(static_cast<float>(maxSide), t);
    if (!(s > 1.0f))
        return 1;
    int side = 1;
    while (static_cast<float>(side) < s && side < maxSide)
        side *= 2;
    return side;
}

LIGHTMAP_PAGE_PLAN PlanLightMapPage(const std::vector<LIGHTMAP_REQUEST>& queue, size_t first, int pageSide)
{
    LIGHTMAP_PAGE_PLAN page;
    CPackNode root(Ogre::Vector2(static_cast<float>(pageSide), static_cast<float>(pageSide)));
    size_t i = first;
    for (; i < queue.size(); ++i)
    {
        const LIGHTMAP_REQUEST& request = queue[i];
        // A skipped entry still moves i on, so it counts in consumed although it gets no
        // rectangle.
        if (!request.hasUV1)
            continue;
        // The clamp keeps a request from being larger than an empty page; otherwise it could never
        // be placed and PlanLightMapPages would not advance.
        const float side = static_cast<float>(std::clamp(request.side, 1, pageSide));
        LIGHTMAP_RECT rect;
        rect.entry = i;
        // i stays on the entry that did not fit, so the next page starts with it.
        if (!root.Insert(Ogre::Vector2(side, side), rect.min, rect.max))
            break;
        page.rects.push_back(rect);
    }
    page.consumed = i - first;
    return page;
}

std::vector<LIGHTMAP_PAGE_PLAN> PlanLightMapPages(const std::vector<LIGHTMAP_REQUEST>& queue, int pageSide)
{
    std::vector<LIGHTMAP_PAGE_PLAN> pages;
    for (size_t first = 0; first < queue.size();)
    {
        pages.push_back(PlanLightMapPage(queue, first, pageSide));
        first += pages.back().consumed;
    }
    return pages;
}

Ogre::Vector2 RemapLightMapUV(const Ogre::Vector2& uv, const Ogre::Vector2& min, const Ogre::Vector2& max,
                              int pageSide)
{
    const Ogre::Vector2 size = max - min;
    Ogre::Vector2 local = uv;
    for (int axis = 0; axis < 2; ++axis)
    {
        // The margin is a fraction of the rectangle: 2 / 64 = 0.03125 for 64 texels. At 4 texels
        // or fewer it reaches 0.5, and only the centre is left.
        const float margin = size[axis] > 0.0f ? kEdgeTexels / size[axis] : 0.5f;
        float& u = local[axis];
        if (margin >= 0.5f || !std::isfinite(u))
            u = 0.5f;
        else
            u = std::min(std::max(u, margin), 1.0f - margin);
    }
    // Example: u = 0 in a rectangle from 64 to 128 on a 256-texel page becomes (64 + 2) / 256,
    // about 0.258.
    return (min + local * size) / static_cast<float>(pageSide);
}
