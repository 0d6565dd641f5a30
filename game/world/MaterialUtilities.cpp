// MaterialUtilities.cpp: alpha, tints, highlights, katana trails and main textures of materials.
#include "world/MaterialUtilities.h"

#include "world/World.h"

#include <OgreEntity.h>
#include <OgreGpuProgramParams.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreStringConverter.h>
#include <OgreSubEntity.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

#include <algorithm>
#include <cmath>

namespace
{
const char* const mainTextureAlias = "MainTexture";

// An empty pass name means the technique's first pass. Null comes back for a missing material,
// technique or pass, so callers can probe for techniques a material may lack.
Ogre::Pass* FindPass(const Ogre::MaterialPtr& material, const std::string& technique, const std::string& pass)
{
    if (!material)
        return nullptr;
    Ogre::Technique* t = material->getTechnique(technique);
    if (!t)
        return nullptr;
    return pass.empty() ? (t->getNumPasses() > 0 ? t->getPass(0) : nullptr) : t->getPass(pass);
}

bool HasFragmentProgram(Ogre::Pass* pass)
{
    return pass && pass->hasFragmentProgram();
}

// Calls apply for each sub-entity's material of the entity.
template <typename Apply> void ForEachMaterial(Ogre::Entity* entity, Apply apply)
{
    if (!entity)
        return;
    // Sub-entities sharing a material get apply called once for each of them, so apply must give
    // the same result when repeated; setting fixed values does.
    for (size_t i = 0; i < entity->getNumSubEntities(); ++i)
    {
        const Ogre::MaterialPtr& material = entity->getSubEntity(i)->getMaterial();
        if (material)
            apply(material);
    }
}

bool IsMainTextureUnit(const Ogre::TextureUnitState* unit)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return unit->getTextureNameAlias() == mainTextureAlias || unit->getName() == mainTextureAlias;
#pragma GCC diagnostic pop
}
}

// Splits the hue circle into six sectors of 60 degrees and blends within one. Example: h = 90 with
// s = v = 1 gives x = 1.5, sector 1 and f = 0.5, so q = 0.5 and the colour is (0.5, 1, 0).
Ogre::ColourValue HSVToColour(float h, float s, float v, float a)
{
    const float x = h / 60.0f;
    const float whole = std::trunc(std::fabs(x));
    // The remainder wraps full turns: 360 gives whole = 6, sector 0 and f = 0, which is red again.
    const int sector = static_cast<int>(std::fmod(whole, 6.0f));
    const float f = std::min(1.0f, std::max(0.0f, x - whole));
    const float p = v * (1 - s);
    const float q = v * (1 - f * s);
    const float t = v * (1 - s * (1 - f));
    switch (sector)
    {
    case 0: return Ogre::ColourValue(v, t, p, a);
    case 1: return Ogre::ColourValue(q, v, p, a);
    case 2: return Ogre::ColourValue(p, v, t, a);
    case 3: return Ogre::ColourValue(p, q, v, a);
    case 4: return Ogre::ColourValue(t, p, v, a);
    default: return Ogre::ColourValue(v, p, q, a);
    }
}

void CMaterialUtilities::SetEntityAlpha(const Ogre::MaterialPtr& material, float alpha)
{
    if (!material)
        return;
    for (Ogre::Technique* technique : material->getTechniques())
    {
        // Techniques of other schemes, and those without passes, keep their settings.
        if (technique->getSchemeName() != Ogre::MaterialManager::DEFAULT_SCHEME_NAME || technique->getNumPasses() == 0)
            continue;
        for (Ogre::Pass* pass : technique->getPasses())
        {
            if (alpha < 1.0f)
            {
                pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
                // A see-through surface that wrote depth would hide whatever is drawn behind it
                // later.
                pass->setDepthWriteEnabled(false);
            }
            else
            {
                // An alpha of 1 or more makes the pass fully opaque, whatever blending it had
                // before; the former mode is not remembered.
                pass->setSceneBlending(Ogre::SBT_REPLACE);
                pass->setDepthWriteEnabled(true);
            }
            Ogre::ColourValue diffuse = pass->getDiffuse();
            diffuse.a = alpha;
            pass->setDiffuse(diffuse);
        }
    }
}

// The material's name is the cache key: the first call for a hue builds it, later calls return the
// name at once. Hues are not normalised, so 120 and 480 make two materials of the same green.
std::string CMaterialUtilities::GetKatanaTraceMaterial(int hue)
{
    const std::string name = "Katana" + std::to_string(hue);
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    if (materials.resourceExists(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME))
        return name;
    Ogre::MaterialPtr material = materials.create(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
    pass->setDepthWriteEnabled(false);
    Ogre::TextureUnitState* unit = pass->createTextureUnitState("katana_trace.png", 0);
    unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
    const Ogre::ColourValue colour = HSVToColour(static_cast<float>(hue), 1, 1, 1);
    // Multiplies the texture by the hue's colour. The colour is given for both sources, but only
    // the second is manual, so the first value has no effect.
    unit->setColourOperationEx(Ogre::LBX_MODULATE, Ogre::LBS_TEXTURE, Ogre::LBS_MANUAL, colour, colour, 0);
    return name;
}

// Tries the plain name, then the selected theme's directory, then the default theme's; the first
// existing material wins. If none exists, the entity keeps its materials. Without a world only the
// plain name is tried.
void CMaterialUtilities::ApplyBlockMaterial(const std::string& materialName, Ogre::Entity* entity)
{
    if (!entity)
        return;
    Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
    std::vector<std::string> candidates = {materialName};
    if (CWorld* world = CWorld::getSingletonPtr())
    {
        candidates.push_back(world->GetSelectedThemeDirectory() + "/" + materialName);
        candidates.push_back(world->GetDefaultThemeDirectory() + "/" + materialName);
    }
    for (const std::string& name : candidates)
    {
        if (materials.getByName(name))
        {
            entity->setMaterialName(name);
            return;
        }
    }
}

// Shader techniques receive only red, green and blue through "BlendColor"; the colour's alpha is
// not passed to them. Materials are changed in place, so every entity sharing one changes as well.
void CMaterialUtilities::SetEntityColour(Ogre::Entity* entity, const Ogre::ColourValue& colour)
{
    const Ogre::Vector3 rgb(colour.r, colour.g, colour.b);
    ForEachMaterial(entity, [&](const Ogre::MaterialPtr& material) {
        Ogre::Pass* pass = FindPass(material, "Default", "");
        if (HasFragmentProgram(pass))
            SetProgramParameter(pass, "BlendColor", rgb);
        for (const char* technique : {"Default2", "Default3"})
        {
            pass = FindPass(material, technique, "");
            // These techniques are tinted through texture blending instead: the texture's alpha
            // weighs texture against colour, so opaque texels keep the texture and transparent
            // ones show the tint.
            if (pass && pass->getNumTextureUnitStates() > 0)
                pass->getTextureUnitState(0)->setColourOperationEx(Ogre::LBX_BLEND_TEXTURE_ALPHA, Ogre::LBS_TEXTURE,
                                                                   Ogre::LBS_MANUAL, colour, colour, 0);
        }
        pass = FindPass(material, "ShadowMapOnePass", "");
        if (HasFragmentProgram(pass))
            SetProgramParameter(pass, "BlendColor", rgb);
        pass = FindPass(material, "ShadowMapMultiPass", "Decal");
        if (HasFragmentProgram(pass))
            SetProgramParameter(pass, "BlendColor", rgb);
    });
}

void CMaterialUtilities::SetEntityHighlight(Ogre::Entity* entity, float highlight)
{
    ForEachMaterial(entity, [&](const Ogre::MaterialPtr& material) {
        // The same three shader passes that SetEntityColour tints. "Default2" and "Default3" are
        // left out, so an entity drawn with them shows no highlight.
        Ogre::Pass* passes[] = {FindPass(material, "Default", ""), FindPass(material, "ShadowMapOnePass", ""),
                                FindPass(material, "ShadowMapMultiPass", "Decal")};
        for (Ogre::Pass* pass : passes)
            if (HasFragmentProgram(pass))
                SetProgramParameter(pass, "Highlight", highlight);
    });
}

// Full saturation and value: 0 tints red, 120 green and 240 blue.
void CMaterialUtilities::SetEntityHue(Ogre::Entity* entity, int hue)
{
    SetEntityColour(entity, HSVToColour(static_cast<float>(hue), 1, 1, 1));
}

void CMaterialUtilities::SetMainTexture(const Ogre::MaterialPtr& material, const std::string& texture)
{
    // Without a render system there are no textures to show.
    if (!material || !Ogre::TextureManager::getSingletonPtr())
        return;
    // Unlike SetEntityAlpha, this walks the techniques of all schemes, so the texture stays the
    // same whichever one is drawn.
    for (Ogre::Technique* technique : material->getTechniques())
        for (Ogre::Pass* pass : technique->getPasses())
            for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates())
                if (IsMainTextureUnit(unit))
                    unit->setTextureName(texture);
}

// Changes the named material itself, so everything that uses it shows the new texture. An unknown
// name does nothing.
void CMaterialUtilities::SetMaterialTexture(const std::string& materialName, const std::string& texture)
{
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(materialName);
    if (material)
        SetMainTexture(material, texture);
}

// The pass must not be null and needs a fragment program; SetEntityColour and SetEntityHighlight
// check both with HasFragmentProgram first.
void CMaterialUtilities::SetProgramParameter(Ogre::Pass* pass, const std::string& name, const Ogre::Vector3& value)
{
    Ogre::GpuProgramParametersSharedPtr params = pass->getFragmentProgramParameters();
    // The lookup with false returns null for an undeclared name instead of throwing, so materials
    // whose program lacks the parameter are passed over.
    if (params && params->hasNamedParameters() && params->_findNamedConstantDefinition(name, false))
        params->setNamedConstant(name, value);
}

void CMaterialUtilities::SetProgramParameter(Ogre::Pass* pass, const std::string& name, float value)
{
    Ogre::GpuProgramParametersSharedPtr params = pass->getFragmentProgramParameters();
    // The same guard as in the vector overload: setNamedConstant is reached only for a name the
    // program declares.
    if (params && params->hasNamedParameters() && params->_findNamedConstantDefinition(name, false))
        params->setNamedConstant(name, value);
}
