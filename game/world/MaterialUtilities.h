// MaterialUtilities.h: stateless changes to how rendered things look - alpha, tints, highlights,
// katana trails, themed block materials and main textures.
#pragma once

#include <OgreColourValue.h>
#include <OgrePrerequisites.h>
#include <OgreVector.h>

#include <string>

namespace Ogre
{
class Entity;
class Pass;
}

// The colour of hue h (degrees), saturation s, value v and alpha a.
Ogre::ColourValue HSVToColour(float h, float s, float v, float a);

// Tintable materials have the techniques "Default", "Default2", "Default3", "ShadowMapOnePass" and
// "ShadowMapMultiPass" (pass "Decal") whose fragment programs declare "BlendColor" and "Highlight";
// whatever a material lacks is skipped. Tints change the entity's current materials: entities tinted
// one by one are created with material copies.
class CMaterialUtilities
{
public:
    static void SetEntityAlpha(const Ogre::MaterialPtr& material, float alpha);
    static std::string GetKatanaTraceMaterial(int hue);
    static void ApplyBlockMaterial(const std::string& materialName, Ogre::Entity* entity);
    static void SetEntityColour(Ogre::Entity* entity, const Ogre::ColourValue& colour);
    static void SetEntityHighlight(Ogre::Entity* entity, float highlight);
    static void SetEntityHue(Ogre::Entity* entity, int hue);
    // Every texture unit aliased or named "MainTexture" shows the texture.
    static void SetMainTexture(const Ogre::MaterialPtr& material, const std::string& texture);
    static void SetMaterialTexture(const std::string& materialName, const std::string& texture);
    // Set a fragment-program parameter when the pass's program declares it.
    static void SetProgramParameter(Ogre::Pass* pass, const std::string& name, const Ogre::Vector3& value);
    static void SetProgramParameter(Ogre::Pass* pass, const std::string& name, float value);
};
