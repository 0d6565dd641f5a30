// Material script text for the game's conventions (tintable techniques, main texture unit, templates).
#pragma once

#include <string>

namespace mediagen
{

enum class Shade
{
    Tint,  // lit; the texture's alpha 0 shows the "BlendColor" tint, alpha 1 the texture
    Alpha, // lit and blended by the texture's alpha, multiplied by "BlendColor"
    Glow,  // unlit and blended, multiplied by "BlendColor": markers and effects
};

struct MaterialOptions
{
    Shade shade = Shade::Tint;
    bool twoSided = false;
    bool castShadows = true;
    int depthBias = 0; // constant and slope-scale depth bias (tiles lying on the floor)
    float blend[3] = {1, 1, 1}; // initial "BlendColor"
};

// A material following the tint convention: techniques "Default", "Default2", "Default3",
// "ShadowMapOnePass" and "ShadowMapMultiPass" (pass "Decal"), main texture unit "MainTexture".
std::string TintableMaterial(const std::string& name, const std::string& texture, const MaterialOptions& options = {});

} // namespace mediagen
