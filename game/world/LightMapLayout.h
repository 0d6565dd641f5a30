// LightMapLayout.h: the rules of light-map pages that need no engine - rectangle sizes, the plan of
// which queued surfaces a page takes and where, and the mapping of light-map coordinates into a
// rectangle. The baker and the cache check share them, so a cache file can be checked against the
// queue before anything is touched.
#pragma once

#include <OgreVector.h>

#include <cstddef>
#include <vector>

// One queued surface as the planner sees it.
struct LIGHTMAP_REQUEST
{
    int side = 1;          // side of its square rectangle, texels
    bool hasUV1 = true;    // whether it carries a second coordinate set (else it is skipped)
};

// A rectangle given to a queued surface.
struct LIGHTMAP_RECT
{
    size_t entry = 0;      // index in the queue
    Ogre::Vector2 min;
    Ogre::Vector2 max;
};

// One page: how many queue entries it consumes from its first one, and the rectangles it gives.
struct LIGHTMAP_PAGE_PLAN
{
    size_t consumed = 0;
    std::vector<LIGHTMAP_RECT> rects;
};

// Side of the square light-map rectangle for a surface whose parent's box has the given size: the
// box's area without its bottom face, as texels along one side, rounded up to a power of two, at
// most maxSide.
int LightMapSide(const Ogre::Vector3& boxSize, float texelsPerUnit, int maxSide);

// The page that starts at entry `first` of the queue. An entry without a second coordinate set is
// consumed and skipped; the walk stops at the first rectangle that no longer fits. A page holds at
// least one entry while the queue has one.
LIGHTMAP_PAGE_PLAN PlanLightMapPage(const std::vector<LIGHTMAP_REQUEST>& queue, size_t first, int pageSide);
// Every page of the whole queue, in order.
std::vector<LIGHTMAP_PAGE_PLAN> PlanLightMapPages(const std::vector<LIGHTMAP_REQUEST>& queue, int pageSide);

// A light-map coordinate of a surface (0..1 over the surface) moved into its rectangle, in page
// coordinates (0..1 over the page). The coordinate keeps two texels off the rectangle's edges;
// rectangles too small for that margin map every coordinate to their centre.
Ogre::Vector2 RemapLightMapUV(const Ogre::Vector2& uv, const Ogre::Vector2& min, const Ogre::Vector2& max,
                              int pageSide);
