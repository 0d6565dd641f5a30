// MaterialUtilitiesTest.cpp: colours from hues, alpha, tints, katana trails and themed block materials.
#include "WorldTestSupport.h"

#include "world/MaterialUtilities.h"

#include <OgreEntity.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <gtest/gtest.h>

namespace
{
// Runs the colour helper and the calls of CMaterialUtilities on real Ogre materials and an entity,
// then reads the outcome back from passes and texture units. Materials live in Ogre's global
// manager and outlast a test, so the tests build theirs by name through one helper that replaces
// any earlier holder of that name. The engine has to be running before the helper is called, which
// is why the tests that touch materials begin with EnsureEngine or a World.
Ogre::MaterialPtr MakeMaterial(const std::string& name)
{
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    // Ogre throws when a material is created under a name already taken in the group, so a
    // leftover has to go first. The new one also starts without changes made to the old.
    if (materials.resourceExists(name))
        materials.remove(name);
    // A material made this way already has one technique with one pass, so the tests can use
    // getTechnique(0)->getPass(0) without creating them.
    return materials.create(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
}

// Catches sectors off by one, fractions not clamped, and alpha lost.
TEST(MaterialUtilities, HueToColour)
{
    const struct
    {
        // Hue is in degrees, the rest are fractions. Hue 30 lies halfway through the first sector
        // of 60, so green is 0.5. Hue 360 comes back to red, and -120 is expected to give the
        // green of 120, not the blue of 240 that wrapping round would give.
        float h, s, v, a;
        Ogre::ColourValue expected;
    } rows[] = {{0, 1, 1, 1, Ogre::ColourValue(1, 0, 0, 1)},     {120, 1, 1, 1, Ogre::ColourValue(0, 1, 0, 1)},
                {60, 1, 1, 1, Ogre::ColourValue(1, 1, 0, 1)},    {360, 1, 1, 1, Ogre::ColourValue(1, 0, 0, 1)},
                {30, 1, 1, 0.5f, Ogre::ColourValue(1, 0.5f, 0, 0.5f)}, {240, 1, 1, 1, Ogre::ColourValue(0, 0, 1, 1)},
                {300, 1, 1, 1, Ogre::ColourValue(1, 0, 1, 1)},   {-120, 1, 1, 1, Ogre::ColourValue(0, 1, 0, 1)},
                {0, 0, 0.5f, 1, Ogre::ColourValue(0.5f, 0.5f, 0.5f, 1)}};
    for (const auto& row : rows)
    {
        const Ogre::ColourValue c = HSVToColour(row.h, row.s, row.v, row.a);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c[i], row.expected[i], 1e-5f) << "hue " << row.h << " component " << i;
    }
}

// Catches opaque drawing not restored at exactly 1, and techniques of other schemes changed.
TEST(MaterialUtilities, EntityAlpha)
{
    WorldTest::EnsureEngine();
    Ogre::MaterialPtr material = MakeMaterial("AlphaTest");
    // A new technique has no passes, unlike the one that comes with the material, so it needs its
    // own pass before its state can be checked.
    Ogre::Technique* other = material->createTechnique();
    other->setSchemeName("Bake");
    other->createPass();
    // The value sits just under 1 to show that any rounding towards opaque would be noticed:
    // blending must already be on here.
    CMaterialUtilities::SetEntityAlpha(material, 0.999f);
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    EXPECT_FALSE(pass->getDepthWriteEnabled());
    EXPECT_EQ(pass->getDestBlendFactor(), Ogre::SBF_ONE_MINUS_SOURCE_ALPHA);
    EXPECT_FLOAT_EQ(pass->getDiffuse().a, 0.999f);
    // Depth writing is on in a fresh pass, so finding it still on shows that the Bake technique
    // was left alone.
    EXPECT_TRUE(other->getPass(0)->getDepthWriteEnabled());
    CMaterialUtilities::SetEntityAlpha(material, 1.0f);
    EXPECT_TRUE(pass->getDepthWriteEnabled());
    EXPECT_EQ(pass->getDestBlendFactor(), Ogre::SBF_ZERO);
    EXPECT_FLOAT_EQ(pass->getDiffuse().a, 1.0f);
}

// Catches a trail material made again on every request.
TEST(MaterialUtilities, KatanaTraceMaterialIsMadeOnce)
{
    WorldTest::EnsureEngine();
    const std::string name = CMaterialUtilities::GetKatanaTraceMaterial(240);
    EXPECT_EQ(name, "Katana240");
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(name);
    ASSERT_TRUE(material);
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    // This odd colour marks the material. Had the second request built it anew, the mark would be
    // gone, while the name alone would look the same.
    pass->setDiffuse(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(CMaterialUtilities::GetKatanaTraceMaterial(240), name);
    EXPECT_EQ(Ogre::MaterialManager::getSingleton().getByName(name)->getTechnique(0)->getPass(0)->getDiffuse(),
              Ogre::ColourValue(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_FALSE(pass->getLightingEnabled());
    // The number goes into the name as given, sign included.
    EXPECT_EQ(CMaterialUtilities::GetKatanaTraceMaterial(-5), "Katana-5");
    ASSERT_EQ(pass->getNumTextureUnitStates(), 1u);
    EXPECT_EQ(pass->getTextureUnitState(0)->getColourBlendMode().colourArg2, HSVToColour(240, 1, 1, 1));
}

// Catches themed materials preferred over the plain one, and tints that reach other techniques.
TEST(MaterialUtilities, BlockMaterialAndTints)
{
    WorldTest::World w;
    // Stone exists both plain and under the theme's directory, Marble only under the directory,
    // and Nowhere in neither place, which gives the three outcomes checked below.
    MakeMaterial("Stone");
    MakeMaterial("desert/Stone");
    MakeMaterial("desert/Marble");
    Ogre::MaterialPtr tinted = MakeMaterial("TintTest");
    // The two techniques differ in name and both get a texture unit, so the tint could reach
    // either; only the one named Default2 may change.
    tinted->getTechnique(0)->setName("Default2");
    tinted->getTechnique(0)->getPass(0)->createTextureUnitState();
    Ogre::Technique* plain = tinted->createTechnique();
    plain->setName("Plain");
    plain->createPass()->createTextureUnitState();

    Ogre::SceneManager* scene = Ogre::Root::getSingleton().getSceneManager("MainScene");
    Ogre::Entity* entity = scene->createEntity("step.mesh");
    CMaterialUtilities::ApplyBlockMaterial("Stone", entity);
    EXPECT_EQ(entity->getSubEntity(0)->getMaterialName(), "Stone");
    CMaterialUtilities::ApplyBlockMaterial("Marble", entity);
    EXPECT_EQ(entity->getSubEntity(0)->getMaterialName(), "desert/Marble");
    // With no material found under either name, the entity keeps the one it had.
    CMaterialUtilities::ApplyBlockMaterial("Nowhere", entity);
    EXPECT_EQ(entity->getSubEntity(0)->getMaterialName(), "desert/Marble");

    entity->setMaterial(tinted);
    CMaterialUtilities::SetEntityHue(entity, 120);
    const Ogre::LayerBlendModeEx blend = tinted->getTechnique("Default2")->getPass(0)->getTextureUnitState(0)->getColourBlendMode();
    EXPECT_EQ(blend.operation, Ogre::LBX_BLEND_TEXTURE_ALPHA);
    EXPECT_EQ(blend.colourArg2, Ogre::ColourValue(0, 1, 0, 1));
    EXPECT_NE(plain->getPass(0)->getTextureUnitState(0)->getColourBlendMode().operation, Ogre::LBX_BLEND_TEXTURE_ALPHA);
    CMaterialUtilities::SetEntityHighlight(entity, 0.5f);  // no fragment programs: nothing to set, nothing breaks
    scene->destroyEntity(entity);
}
}
