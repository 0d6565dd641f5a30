// Cloth numbering across games, in a program of its own so the count starts with it.
#include "GameplayTestSupport.h"

#include "gameplay/Cloth.h"

#include <OgreEntity.h>

namespace
{
struct ClothNumbering : public GameplayTest
{
};
}

// The two banners of the first game are cloths 0 and 1; the next game counts on.
TEST_F(ClothNumbering, CountsOnIntoTheNextGame)
{
    ClothPtr red = CCloth::Create(Ogre::Vector3(0, 3, 0), 5, 4, 0.5f, "red_flag");
    ClothPtr refused = CCloth::Create(Ogre::Vector3(0, 3, 0), 5, 4, 0, "red_flag");
    ClothPtr blue = CCloth::Create(Ogre::Vector3(50, 3, 0), 5, 4, 0.5f, "blue_flag");
    ASSERT_TRUE(red && blue);
    EXPECT_FALSE(refused);
    EXPECT_EQ("nx.cloth.0", red->GetName());
    EXPECT_EQ("nx.cloth.0", red->GetMesh()->getName());
    EXPECT_EQ("nx.cloth.1", blue->GetName());
    red.reset();
    blue.reset();

    TearDown();
    SetUp();
    ClothPtr next = CCloth::Create(Ogre::Vector3(0, 3, 0), 5, 4, 0.5f, "red_flag");
    ASSERT_TRUE(next);
    EXPECT_EQ("nx.cloth.2", next->GetName());
    EXPECT_EQ("nx.cloth.2.ent", next->GetEntity()->getName());
}
