// LightMapLayoutTest.cpp: rectangle packing, light-map rectangle sizes, page plans and coordinate remapping.
#include "world/LightMapLayout.h"
#include "world/PackNode.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
struct Placed
{
    Ogre::Vector2 min, max;
};

bool Overlap(const Placed& a, const Placed& b)
{
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// Catches a packer that places rectangles at other corners, in another order, or accepts too much.
TEST(PackNode, PlacementTable)
{
    struct Request
    {
        Ogre::Vector2 size;
        bool fits;
        Ogre::Vector2 at;
    };
    struct Case
    {
        const char* name;
        std::vector<Request> requests;
    };
    const Case cases[] = {
        {"four 512 then none",
         {{{512, 512}, true, {0, 0}},
          {{512, 512}, true, {0, 512}},
          {{512, 512}, true, {512, 0}},
          {{512, 512}, true, {512, 512}},
          {{512, 512}, false, {}}}},
        {"1024 takes the root", {{{1024, 1024}, true, {0, 0}}, {{1, 1}, false, {}}, {{512, 512}, false, {}}}},
        {"wide request splits across y", {{{1024, 512}, true, {0, 0}}, {{1024, 512}, true, {0, 512}}}},
        {"larger than the root", {{{2048, 16}, false, {}}, {{16, 2048}, false, {}}, {{1024, 1024}, true, {0, 0}}}},
        {"upper half of the left column", {{{256, 256}, true, {0, 0}}, {{512, 512}, true, {0, 512}}}},
        {"empty request", {{{0, 0}, false, {}}, {{1024, 1024}, true, {0, 0}}}},
    };
    for (const Case& c : cases)
    {
        CPackNode root(Ogre::Vector2(1024, 1024));
        for (size_t i = 0; i < c.requests.size(); ++i)
        {
            const Request& r = c.requests[i];
            Ogre::Vector2 min(-1, -1), max(-1, -1);
            CPackNode* node = nullptr;
            ASSERT_EQ(root.Insert(r.size, min, max, &node), r.fits) << c.name << " #" << i;
            if (!r.fits)
                continue;
            EXPECT_EQ(min, r.at) << c.name << " #" << i;
            EXPECT_EQ(max, r.at + r.size) << c.name << " #" << i;
            ASSERT_NE(node, nullptr);
            EXPECT_TRUE(node->used);
        }
    }
    // A refused oversized request leaves the root unsplit.
    CPackNode root(Ogre::Vector2(1024, 1024));
    Ogre::Vector2 min, max;
    EXPECT_FALSE(root.Insert(Ogre::Vector2(2048, 2048), min, max));
    EXPECT_EQ(root.split, 0u);
    EXPECT_FALSE(root.IsOccupied());
}

// Catches overlapping rectangles and rectangles off the sheet for sizes the baker never asks for.
TEST(PackNode, RandomRequestsNeverOverlapOrLeaveTheSheet)
{
    std::mt19937 random(11);
    for (int run = 0; run < 40; ++run)
    {
        CPackNode root(Ogre::Vector2(1024, 1024));
        std::vector<Placed> placed;
        for (int i = 0; i < 200; ++i)
        {
            const bool power = random() % 2 == 0;
            const float w = power ? float(1 << (random() % 10)) : float(1 + random() % 700);
            const float h = power ? w : float(1 + random() % 700);
            Placed p;
            if (!root.Insert(Ogre::Vector2(w, h), p.min, p.max))
                continue;
            ASSERT_EQ(p.max - p.min, Ogre::Vector2(w, h));
            ASSERT_GE(p.min.x, 0);
            ASSERT_GE(p.min.y, 0);
            ASSERT_LE(p.max.x, 1024);
            ASSERT_LE(p.max.y, 1024);
            for (const Placed& other : placed)
                ASSERT_FALSE(Overlap(p, other)) << "run " << run << " request " << i;
            placed.push_back(p);
        }
        EXPECT_FALSE(placed.empty());
    }
}

// Catches a wrong area formula or rounding of the rectangle side.
TEST(LightMapLayout, SideFromTheParentBox)
{
    struct Case
    {
        Ogre::Vector3 box;
        int side;
    };
    const Case cases[] = {
        {{10, 10, 10}, 64}, {{1, 0, 1}, 2}, {{0.1f, 0, 0.1f}, 1}, {{1000, 100, 1000}, 1024}, {{0, 0, 0}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightMapSide(c.box, 2.0f, 1024), c.side) << c.box;
}

// Catches coordinates that reach a neighbour's texels, or leave tiny rectangles.
TEST(LightMapLayout, RemapKeepsCoordinatesInsideTheirRectangle)
{
    // u = 0 on a 64-texel rectangle lands two texels in.
    const Ogre::Vector2 r = RemapLightMapUV(Ogre::Vector2(0, 0), Ogre::Vector2(128, 256), Ogre::Vector2(192, 320), 1024);
    EXPECT_FLOAT_EQ(r.x * 1024, 130);
    EXPECT_FLOAT_EQ(r.y * 1024, 258);
    const Ogre::Vector2 top = RemapLightMapUV(Ogre::Vector2(1, 1), Ogre::Vector2(0, 0), Ogre::Vector2(64, 64), 1024);
    EXPECT_FLOAT_EQ(top.x * 1024, 62);

    // Rectangles of 1, 2 and 4 texels map everything to their centre.
    for (float side : {1.0f, 2.0f, 4.0f})
    {
        const Ogre::Vector2 min(512, 16), max = min + Ogre::Vector2(side, side);
        for (const Ogre::Vector2& uv : {Ogre::Vector2(0, 0), Ogre::Vector2(1, 1), Ogre::Vector2(0.3f, 0.9f)})
        {
            const Ogre::Vector2 p = RemapLightMapUV(uv, min, max, 1024) * 1024;
            EXPECT_FLOAT_EQ(p.x, min.x + side / 2) << side;
            EXPECT_FLOAT_EQ(p.y, min.y + side / 2) << side;
        }
    }
    // Every result lies inside its rectangle, whatever the surface's coordinates.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> anywhere(-2.0f, 3.0f);
    for (int i = 0; i < 2000; ++i)
    {
        const float side = float(1 << (random() % 11));
        const Ogre::Vector2 min(float(random() % 1024), float(random() % 1024));
        const Ogre::Vector2 p = RemapLightMapUV(Ogre::Vector2(anywhere(random), anywhere(random)), min,
                                                min + Ogre::Vector2(side, side), 1024) * 1024;
        ASSERT_GT(p.x, min.x);
        ASSERT_LT(p.x, min.x + side);
        ASSERT_GT(p.y, min.y);
        ASSERT_LT(p.y, min.y + side);
    }
}

// Catches pages that hold too much or too little, and surfaces without coordinates that stall the queue.
TEST(LightMapLayout, PlannerFillsPagesAndOpensTheNext)
{
    struct Case
    {
        int side;
        size_t perPage;
    };
    for (const Case& c : {Case{1024, 1}, Case{512, 4}, Case{256, 16}})
    {
        const std::vector<LIGHTMAP_REQUEST> queue(c.perPage + 1, LIGHTMAP_REQUEST{c.side, true});
        const std::vector<LIGHTMAP_PAGE_PLAN> pages = PlanLightMapPages(queue, 1024);
        ASSERT_EQ(pages.size(), 2u) << c.side;
        EXPECT_EQ(pages[0].consumed, c.perPage);
        EXPECT_EQ(pages[0].rects.size(), c.perPage);
        EXPECT_EQ(pages[1].consumed, 1u);
        EXPECT_EQ(pages[1].rects.front().entry, c.perPage);
        EXPECT_EQ(pages[1].rects.front().min, Ogre::Vector2(0, 0));
    }
    // An entry without a second coordinate set is consumed and gets no rectangle.
    const std::vector<LIGHTMAP_REQUEST> mixed = {{64, true}, {64, false}, {64, true}};
    const LIGHTMAP_PAGE_PLAN page = PlanLightMapPage(mixed, 0, 1024);
    EXPECT_EQ(page.consumed, 3u);
    ASSERT_EQ(page.rects.size(), 2u);
    EXPECT_EQ(page.rects[0].entry, 0u);
    EXPECT_EQ(page.rects[1].entry, 2u);
    // A queue of surfaces without coordinates is consumed in one page.
    const std::vector<LIGHTMAP_REQUEST> none(5, LIGHTMAP_REQUEST{64, false});
    const std::vector<LIGHTMAP_PAGE_PLAN> plans = PlanLightMapPages(none, 1024);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].consumed, 5u);
    EXPECT_TRUE(plans[0].rects.empty());
    EXPECT_TRUE(PlanLightMapPages({}, 1024).empty());
}
}
