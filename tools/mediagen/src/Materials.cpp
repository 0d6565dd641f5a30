// Material scripts and GLSL programs (GLSL 1.20 for RenderSystem_GL).
#include "Materials.h"
#include "Output.h"

#include <algorithm>
#include <sstream>

namespace mediagen
{

namespace
{

// The text has no #version line; GenerateMaterials puts it in front, because GLSL wants it before
// other code. For a directional light lightPos.w is 0 and vLight is the direction itself; with w =
// 1 it is the vector from the vertex to the light. The shadow distance is multiplied by w here
// because the fragment program divides the whole coordinate by w after interpolation.
const char* VertexShader = R"(
// Object-space lighting inputs for the fragment programs; with SHADOWED, the light's shadow-map position.
uniform mat4 worldViewProj;
uniform vec4 lightPos;
#ifdef SHADOWED
uniform mat4 world;
uniform mat4 texViewProj;
uniform vec4 lightDirection;
varying vec4 vShadow;
#endif
varying vec3 vNormal;
varying vec3 vLight;
varying vec2 vUv;
varying vec2 vUv1;
void main()
{
#ifdef BAKE
    // Rasterised at the surface's light-map coordinates: each texel of its rectangle receives the
    // light term of the surface point it stands for.
    gl_Position = vec4(gl_MultiTexCoord1.xy * 2.0 - 1.0, 0.0, 1.0);
#else
    gl_Position = worldViewProj * gl_Vertex;
#endif
    vNormal = gl_Normal;
    vLight = lightPos.xyz - gl_Vertex.xyz * lightPos.w;
    vUv = gl_MultiTexCoord0.xy;
    vUv1 = gl_MultiTexCoord1.xy;
#ifdef SHADOWED
    vec4 worldPos = world * gl_Vertex;
    vShadow = texViewProj * worldPos;
    vShadow.z = dot(worldPos.xyz, lightDirection.xyz); // distance along the light, as the caster stores it
    vShadow.z *= vShadow.w;
#endif
}
)";

// Shadow casters store their distance along the light, squeezed into (0, 1) so that the cleared
// texture (1) reads as "nothing in the way".
const char* CasterVertex = R"(#version 120
uniform mat4 worldViewProj;
uniform mat4 world;
uniform vec4 lightDirection;
varying float vDepth;
void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    vDepth = dot((world * gl_Vertex).xyz, lightDirection.xyz);
}
)";

// Maps a distance of 0 to 0.5, 500 to 0.75 and -500 to 0.25, keeping the order of distances.
// ShadowFactor repeats the formula with the same 500 before it compares, so the two must be
// changed together.
const char* CasterFragment = R"(#version 120
varying float vDepth;
void main()
{
    float d = 0.5 + 0.5 * vDepth / (abs(vDepth) + 500.0);
    gl_FragColor = vec4(d, d, d, 1.0);
}
)";

// The shared first part of the fragment program; ColorBlendMain is appended to it and calls
// Lighting. ShadowFactor compares four neighbours 1/1024 of the texture apart, so the result moves
// in steps of a quarter from 0 to 1. The ambient light is scaled by the normal's y: 1.3 for a
// surface facing up, 1.0 for a wall and 0.7 for one facing down. Direct light is added on top, so
// the sum can exceed 1.
const char* LightingCode = R"(
uniform sampler2D diffuseMap;
uniform vec3 BlendColor;
uniform float Highlight;
uniform vec4 lightDiffuse;
uniform vec4 ambient;
uniform vec4 surfaceDiffuse;
varying vec3 vNormal;
varying vec3 vLight;
varying vec2 vUv;
#ifdef SHADOWED
uniform sampler2D shadowMap;
varying vec4 vShadow;
float ShadowFactor()
{
    vec2 uv = vShadow.xy / vShadow.w;
    float d = vShadow.z / vShadow.w - 0.6; // a little towards the light against self-shadowing acne
    float depth = 0.5 + 0.5 * d / (abs(d) + 500.0);
    float lit = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        vec2 o = vec2(i == 1 ? 1.0 : (i == 2 ? -1.0 : 0.0), i == 0 ? 1.0 : (i == 3 ? -1.0 : 0.0)) / 1024.0;
        lit += depth <= texture2D(shadowMap, uv + o).r ? 1.0 : 0.0;
    }
    return lit * 0.25;
}
#else
float ShadowFactor()
{
    return 1.0;
}
#endif
vec3 Lighting()
{
    vec3 n = normalize(vNormal);
    float d = max(dot(n, normalize(vLight)), 0.0) * ShadowFactor();
    float sky = 0.5 + 0.5 * n.y;
    return ambient.rgb * (0.7 + 0.6 * sky) + lightDiffuse.rgb * d;
}
)";

// One program for every look: "shade" 0 tints where the texture is transparent, 1 blends by the
// texture's alpha, 2 glows unlit. With LIGHTMAPPED the light term comes from the baked light-map page
// (stored halved, so that terms above 1 fit); with BAKE it is what the program writes into the page.
const char* ColorBlendMain = R"(
uniform float shade;
#ifdef LIGHTMAPPED
uniform sampler2D lightMap;
varying vec2 vUv1;
vec3 Light()
{
    return 2.0 * texture2D(lightMap, vUv1).rgb;
}
#else
vec3 Light()
{
    return Lighting();
}
#endif
void main()
{
#ifdef BAKE
    gl_FragColor = vec4(0.5 * Lighting(), 1.0);
#else
    vec4 tex = texture2D(diffuseMap, vUv);
    vec3 glow = vec3(0.35) + 0.65 * BlendColor;
    if (shade > 1.5)
    {
        vec3 col = tex.rgb * BlendColor * (1.0 + Highlight);
        gl_FragColor = vec4(col, min(1.0, tex.a * surfaceDiffuse.a * (1.0 + Highlight)));
    }
    else if (shade > 0.5)
    {
        vec3 col = tex.rgb * BlendColor * Light() * surfaceDiffuse.rgb;
        gl_FragColor = vec4(col + Highlight * glow * tex.a, tex.a * surfaceDiffuse.a);
    }
    else
    {
        vec3 tint = BlendColor * (0.2 + 1.6 * tex.rgb);
        vec3 base = mix(tint, tex.rgb, tex.a);
        vec3 col = base * Light() * surfaceDiffuse.rgb;
        gl_FragColor = vec4(col + Highlight * glow, surfaceDiffuse.a);
    }
#endif
}
)";

// Programs the engine itself looks up by name as soon as any shadow technique is switched on:
// stencil volume extrusion (infinite and finite, point and directional lights) and the shadow blend.
const char* ExtrudeShader = R"(#version 120
uniform mat4 worldViewProj;
uniform vec4 lightPos;
uniform float extrusion;
void main()
{
    // The engine's shadow vertices carry 1 (keep) or 0 (extrude) in their first texture coordinate.
    float keep = gl_MultiTexCoord0.x;
    vec4 p = gl_Vertex;
#ifdef DIRECTIONAL
    vec3 away = -lightPos.xyz;
#else
    vec3 away = p.xyz - lightPos.xyz;
#endif
#ifdef FINITE
    vec4 moved = vec4(p.xyz + normalize(away) * extrusion, 1.0);
#else
    vec4 moved = vec4(away, 0.0);
#endif
    gl_Position = worldViewProj * mix(moved, p, keep);
}
)";

// Position alone is needed, as BlendFragment paints one flat colour. EngineProgramScript binds the
// uniforms of both by name, so renaming one here means renaming it there.
const char* BlendVertex = R"(#version 120
uniform mat4 worldViewProj;
void main()
{
    gl_Position = worldViewProj * gl_Vertex;
}
)";

// shadowColor is filled from the engine's shadow_colour, including its alpha.
const char* BlendFragment = R"(#version 120
uniform vec4 shadowColor;
void main()
{
    gl_FragColor = shadowColor;
}
)";

// The light-map compositor's passes over a freshly rendered page (point sampled, one texel apart).
const char* QuadVertex = R"(#version 120
uniform mat4 worldViewProj;
varying vec2 uv;
void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    uv = gl_MultiTexCoord0.xy;
}
)";

// The page's clean-up passes. With FILL, texels no surface reached (alpha 0) take the mean of their
// reached neighbours, one ring per pass; without, a 3 x 3 box blur of the reached texels, leaving the
// unreached ones unreached.
const char* PageFilterFragment = R"(#version 120
uniform sampler2D page;
uniform vec4 texelSize;
varying vec2 uv;
void main()
{
    vec4 centre = texture2D(page, uv);
    vec4 sum = vec4(0.0);
    for (int y = -1; y <= 1; ++y)
    {
        for (int x = -1; x <= 1; ++x)
        {
            vec4 n = texture2D(page, uv + vec2(float(x), float(y)) * texelSize.xy);
            if (n.a > 0.0)
                sum += vec4(n.rgb, 1.0);
        }
    }
#ifdef FILL
    if (centre.a > 0.0)
        gl_FragColor = centre;
    else
        gl_FragColor = sum.a > 0.0 ? vec4(sum.rgb / sum.a, 1.0) : vec4(0.0);
#else
    gl_FragColor = sum.a > 0.0 ? vec4(sum.rgb / sum.a, centre.a) : centre;
#endif
}
)";

// The texture unit names no texture, since the compositor attaches one through its input 0 line.
// Filtering is off because the fragment program addresses single texels and tests their alpha;
// interpolated values would blur the border between reached and unreached texels. Clamping keeps
// the 3 x 3 neighbourhood at the page's edge from reading the opposite side. Both clean-up
// materials share this text and differ in name and fragment program.
std::string CompositorPassMaterial(const std::string& name, const std::string& program)
{
    return "material " + name +
           "\n{\n    technique\n    {\n        pass\n        {\n"
           "            lighting off\n            depth_check off\n            depth_write off\n"
           "            cull_hardware none\n"
           "            vertex_program_ref Tarn/QuadVP\n            {\n            }\n"
           "            fragment_program_ref " + program + "\n            {\n            }\n"
           "            texture_unit\n            {\n                filtering none\n"
           "                tex_address_mode clamp\n            }\n        }\n    }\n}\n\n";
}

// The compositor and material names written here must match those in GenerateMaterials, since the
// script links them by text alone.
std::string CompositorScript()
{
    std::ostringstream s;
    // Draws the source once with no filter program; its material leaves the texture to be set from
    // outside.
    s << "// The light-map page compositor: the page drawn as it is, then its clean-up passes.\n"
         "compositor RenderQuad\n{\n    technique\n    {\n        target_output\n        {\n"
         "            input none\n            pass render_quad\n            {\n"
         "                material TextureCompositor/RenderQuad\n            }\n        }\n    }\n}\n\n";
    // Four rings of filling, between two targets in turn.
    s << "compositor FillInvalidPixelsExpand\n{\n    technique\n    {\n"
         "        texture rt0 target_width target_height PF_A8R8G8B8\n"
         "        texture rt1 target_width target_height PF_A8R8G8B8\n"
         "        target rt0\n        {\n            input previous\n        }\n";
    // Each pair is target, then source. A texture cannot be read while it is being drawn to, so
    // the two swap roles: the page starts in rt0, the first ring goes to rt1, the second back to
    // rt0 and the third to rt1.
    const char* order[][2] = {{"rt1", "rt0"}, {"rt0", "rt1"}, {"rt1", "rt0"}};
    for (const auto& step : order)
        s << "        target " << step[0] << "\n        {\n            input none\n"
          << "            pass render_quad\n            {\n"
             "                material TextureCompositor/FillInvalidPixels\n"
             "                input 0 " << step[1] << "\n            }\n        }\n";
    // The fourth ring goes straight to the output. It reads rt1 because the last step above wrote
    // there; adding or removing one step would make rt0 the right source.
    s << "        target_output\n        {\n            input none\n            pass render_quad\n            {\n"
         "                material TextureCompositor/FillInvalidPixels\n                input 0 rt1\n"
         "            }\n        }\n    }\n}\n\n";
    // The page is first copied to rt0, so the blur reads a finished copy while it writes the
    // output.
    s << "compositor BoxBlur\n{\n    technique\n    {\n"
         "        texture rt0 target_width target_height PF_A8R8G8B8\n"
         "        target rt0\n        {\n            input previous\n        }\n"
         "        target_output\n        {\n            input none\n            pass render_quad\n            {\n"
         "                material TextureCompositor/BoxBlur\n                input 0 rt0\n"
         "            }\n        }\n    }\n}\n\n";
    return s.str();
}

// Declares the quad's vertex program and the two page filters used by CompositorPassMaterial.
std::string CompositorProgramScript()
{
    std::ostringstream s;
    s << "vertex_program Tarn/QuadVP glsl\n{\n    source tarn_quad.vert\n    default_params\n    {\n"
         "        param_named_auto worldViewProj worldviewproj_matrix\n    }\n}\n\n";
    // Both programs come from one source file, and the FILL define picks the branch. The loop
    // names them Tarn/FillFP and Tarn/BoxBlurFP. The page is bound to texture unit 0, and
    // texelSize is taken from that same unit, so that a step of one in the shader is one texel at
    // whatever size the page has.
    for (const char* name : {"Fill", "BoxBlur"})
        s << "fragment_program Tarn/" << name << "FP glsl\n{\n    source tarn_pagefilter.frag\n"
          << (std::string(name) == "Fill" ? "    preprocessor_defines FILL\n" : "")
          << "    default_params\n    {\n        param_named page int 0\n"
             "        param_named_auto texelSize inverse_texture_size 0\n    }\n}\n\n";
    return s.str();
}

// The names starting with Ogre/ are fixed by the engine and must not be changed to suit the rest
// of the scripts.
std::string EngineProgramScript()
{
    std::ostringstream s;
    s << "// Programs the engine needs under its own names.\n";
    // Name and defines, the latter separated by blanks. One source yields four programs:
    // DIRECTIONAL chooses how the direction away from the light is found, and FINITE whether the
    // vertex moves by a set distance or to infinity.
    const std::pair<const char*, const char*> extrude[] = {{"Ogre/ShadowExtrudePointLight", ""},
                                                           {"Ogre/ShadowExtrudePointLightFinite", "FINITE"},
                                                           {"Ogre/ShadowExtrudeDirLight", "DIRECTIONAL"},
                                                           {"Ogre/ShadowExtrudeDirLightFinite", "DIRECTIONAL FINITE"}};
    for (const auto& [name, defines] : extrude)
    {
        s << "vertex_program " << name << " glsl\n{\n    source tarn_extrude.vert\n";
        // Without defines the whole line is left out of the script.
        if (*defines)
        {
            std::string list = defines;
            // OGRE separates the defines by semicolons, so DIRECTIONAL FINITE becomes
            // DIRECTIONAL;FINITE.
            std::replace(list.begin(), list.end(), ' ', ';');
            s << "    preprocessor_defines " << list << "\n";
        }
        s << "    default_params\n    {\n        param_named_auto worldViewProj worldviewproj_matrix\n"
             "        param_named_auto lightPos light_position_object_space 0\n"
             "        param_named_auto extrusion shadow_extrusion_distance 0\n    }\n}\n\n";
    }
    // This pair draws the shadow colour over the shadowed area; the names of its parameters must
    // match the uniforms in BlendVertex and BlendFragment.
    s << "vertex_program Ogre/ShadowBlendVP glsl\n{\n    source tarn_shadowblend.vert\n    default_params\n    {\n"
         "        param_named_auto worldViewProj worldviewproj_matrix\n    }\n}\n\n"
         "fragment_program Ogre/ShadowBlendFP glsl\n{\n    source tarn_shadowblend.frag\n    default_params\n    {\n"
         "        param_named_auto shadowColor shadow_colour\n    }\n}\n\n";
    return s.str();
}

// The parameters every look's fragment program declares.
std::string LookParams(bool shadowed, bool lightMapped)
{
    // The shadow map and the light map share texture unit 1, so at most one of the two flags may
    // be set; ProgramScript keeps to that.
    std::ostringstream s;
    // The int parameters are texture unit numbers and must follow the order of the units in Pass.
    // The values of BlendColor, Highlight and shade are defaults that a material can override.
    // With a light map the light's colour and the ambient light are left out, since the program
    // then reads the finished light term from the page and does not call Lighting.
    s << "    default_params\n    {\n"
         "        param_named diffuseMap int 0\n"
      << (shadowed ? "        param_named shadowMap int 1\n" : "")
      << (lightMapped ? "        param_named lightMap int 1\n" : "")
      << "        param_named BlendColor float3 1 1 1\n"
         "        param_named Highlight float 0\n"
         "        param_named shade float 0\n"
      << (lightMapped ? "" : "        param_named_auto lightDiffuse light_diffuse_colour 0\n"
                             "        param_named_auto ambient ambient_light_colour\n")
      << "        param_named_auto surfaceDiffuse surface_diffuse_colour\n    }\n";
    return s.str();
}

// Names every program that the materials of TintableMaterial and the shadow caster refer to.
// Programs built from the same source differ by their defines alone, and a vertex program must be
// paired with a fragment program that agrees on SHADOWED, because that define adds the vShadow
// varying to both.
std::string ProgramScript()
{
    std::ostringstream s;
    s << "// GLSL programs of the game's materials.\n";
    // Needed by each vertex program compiled with SHADOWED: the lit one below and the bake one.
    const char* shadowParams = "        param_named_auto world world_matrix\n"
                               "        param_named_auto texViewProj texture_viewproj_matrix 0\n"
                               "        param_named_auto lightDirection light_direction 0\n";
    // Gives Tarn/LitVP and Tarn/LitShadowVP, the two names that Pass puts together with the same
    // suffix.
    for (const bool shadowed : {false, true})
    {
        const std::string suffix = shadowed ? "Shadow" : "";
        s << "vertex_program Tarn/Lit" << suffix << "VP glsl\n{\n    source tarn_lit.vert\n"
          << (shadowed ? "    preprocessor_defines SHADOWED\n" : "")
          << "    default_params\n    {\n"
             "        param_named_auto worldViewProj worldviewproj_matrix\n"
             "        param_named_auto lightPos light_position_object_space 0\n"
          << (shadowed ? shadowParams : "") << "    }\n}\n\n";
    }
    // The plain look: light computed per pixel, without shadows.
    s << "fragment_program ColorBlend glsl\n{\n    source tarn_colorblend.frag\n" << LookParams(false, false)
      << "}\n\n";
    // Despite the name no shadow map is read here: LIGHTMAPPED takes light and shadow together
    // from the baked page on unit 1.
    s << "fragment_program ShadowColorBlend glsl\n{\n    source tarn_colorblend.frag\n"
         "    preprocessor_defines LIGHTMAPPED\n"
      << LookParams(false, true) << "}\n\n";
    // Computes the light per pixel and tests it against the shadow map on unit 1, which Pass adds
    // after the main texture.
    s << "fragment_program Tarn/ColorBlendShadowFP glsl\n{\n    source tarn_colorblend.frag\n"
         "    preprocessor_defines SHADOWED\n"
      << LookParams(true, false) << "}\n\n";
    // The light-map receiver: rasterised at the second coordinate set, shadowed by the light's
    // shadow texture (the only texture unit of its pass).
    s << "vertex_program Tarn/BakeVP glsl\n{\n    source tarn_lit.vert\n"
         "    preprocessor_defines SHADOWED;BAKE\n"
         "    default_params\n    {\n"
         "        param_named_auto lightPos light_position_object_space 0\n"
      << shadowParams << "    }\n}\n\n";
    // The shadow map is on unit 0 here, not 1 as in the look programs, because BakePass has no
    // main texture before it. The diffuse map is not bound: under BAKE the program writes the
    // light term alone, halved, and ColorBlendMain doubles it again when it reads the page.
    s << "fragment_program Tarn/BakeFP glsl\n{\n    source tarn_colorblend.frag\n"
         "    preprocessor_defines SHADOWED;BAKE\n"
         "    default_params\n    {\n"
         "        param_named shadowMap int 0\n"
         "        param_named_auto lightDiffuse light_diffuse_colour 0\n"
         "        param_named_auto ambient ambient_light_colour\n    }\n}\n\n";
    // The caster needs the world matrix besides the projection, since it stores a distance along
    // the light in world space, the same measure the receiver computes.
    s << "vertex_program Tarn/CasterVP glsl\n{\n    source tarn_caster.vert\n    default_params\n    {\n"
         "        param_named_auto worldViewProj worldviewproj_matrix\n"
         "        param_named_auto world world_matrix\n"
         "        param_named_auto lightDirection light_direction 0\n    }\n}\n\n"
         "fragment_program Tarn/CasterFP glsl\n{\n    source tarn_caster.frag\n}\n\n";
    return s.str();
}

// The shader compares shade with 0.5 and 1.5, so the numbers sit well clear of both limits. A
// value other than Tint and Alpha ends up as 2, the unlit branch.
float ShadeNumber(Shade shade)
{
    return shade == Shade::Tint ? 0.0f : shade == Shade::Alpha ? 1.0f : 2.0f;
}

// Writes one pass for several techniques. header is the opening line and may carry a pass name;
// programs chooses between the GLSL programs and the fixed pipeline; manualTint adds a colour
// operation for the latter; shadowed adds a shadow map, which takes effect together with programs
// and for a lit shade.
std::string Pass(const std::string& header, const std::string& texture, const MaterialOptions& o, bool programs,
                 bool manualTint = false, bool shadowed = false)
{
    std::ostringstream s;
    s << "        " << header << "\n        {\n";
    // Blended surfaces leave the depth buffer alone, so they do not hide what is drawn behind them
    // later.
    if (o.shade != Shade::Tint)
        s << "            scene_blend alpha_blend\n            depth_write off\n";
    if (o.shade == Shade::Glow)
        s << "            lighting off\n";
    if (o.twoSided)
        s << "            cull_hardware none\n";
    // The one value serves as both the constant and the slope-dependent bias; 0 leaves the line
    // out.
    if (o.depthBias)
        s << "            depth_bias " << o.depthBias << " " << o.depthBias << "\n";
    if (programs)
    {
        // A glowing surface ignores light, so it gets no shadow program. The condition near the
        // end that adds the shadow texture unit must stay equivalent, or the program would look
        // for its map on a unit that is not there.
        const bool receives = shadowed && o.shade != Shade::Glow;
        // The two programs are switched together because the shadow variant of the fragment
        // program reads vShadow, which the plain vertex program does not write.
        s << "            vertex_program_ref Tarn/Lit" << (receives ? "Shadow" : "") << "VP\n            {\n            }\n"
          << "            fragment_program_ref " << (receives ? "Tarn/ColorBlendShadowFP" : "ColorBlend")
          << "\n            {\n"
          << "                param_named BlendColor float3 " << o.blend[0] << " " << o.blend[1] << " " << o.blend[2]
          << "\n                param_named Highlight float 0\n"
          << "                param_named shade float " << ShadeNumber(o.shade) << "\n            }\n";
    }
    // This unit has to come first, as the programs expect diffuseMap on unit 0.
    s << "            texture_unit MainTexture\n            {\n"
      << "                texture " << texture << "\n";
    // Blends between the texture and white by the texture's alpha: where alpha is 0 the result is
    // white, where it is 1 the texture's own colour.
    if (manualTint)
        s << "                colour_op_ex blend_texture_alpha src_texture src_manual 1 1 1\n";
    s << "            }\n";
    // Outside the shadow map the white border reads as depth 1, which means nothing is in the way,
    // so those surfaces stay lit. Filtering is off because an average of two depths belongs to
    // neither surface.
    if (programs && shadowed && o.shade != Shade::Glow)
        s << "            texture_unit\n            {\n                content_type shadow\n"
             "                tex_address_mode border\n                tex_border_colour 1 1 1 1\n"
             "                filtering none\n            }\n";
    s << "        }\n";
    return s.str();
}

// The light-map receiver of the scheme "Bake": the light term of each surface point, written at the
// point's light-map coordinates. Texels it never reaches keep alpha 0 for the fill pass.
std::string BakePass()
{
    // Triangles may be wound either way in the light map's layout, so culling is off, and the
    // vertex program gives them all the same depth, so a depth check would tell nothing. BakeFP
    // writes alpha 1, which marks a texel as reached for the page filters.
    return "        pass\n        {\n"
           "            depth_check off\n            depth_write off\n            cull_hardware none\n"
           "            vertex_program_ref Tarn/BakeVP\n            {\n            }\n"
           "            fragment_program_ref Tarn/BakeFP\n            {\n            }\n"
           "            texture_unit\n            {\n                content_type shadow\n"
           "                tex_address_mode border\n                tex_border_colour 1 1 1 1\n"
           "                filtering none\n            }\n"
           "        }\n";
}

} // namespace

// Builds a material whose techniques are alternatives for the engine to choose from by scheme and
// hardware support. name and texture go into the script unchanged, so they must be valid there as
// they stand.
std::string TintableMaterial(const std::string& name, const std::string& texture, const MaterialOptions& o)
{
    std::ostringstream s;
    s << "material " << name << "\n{\n";
    if (!o.castShadows)
        s << "    receive_shadows off\n";
    // Default needs the GLSL programs. The next two do without them, Default2 with the blend
    // towards white and Default3 with the bare texture, so they come after it as fallbacks.
    s << "    technique Default\n    {\n" << Pass("pass", texture, o, true) << "    }\n";
    s << "    technique Default2\n    {\n" << Pass("pass", texture, o, false, true) << "    }\n";
    s << "    technique Default3\n    {\n" << Pass("pass", texture, o, false) << "    }\n";
    // In the scheme Shadow the preferred technique lights the surface and tests the shadow map in
    // a single pass.
    s << "    technique ShadowMapOnePass\n    {\n        scheme Shadow\n"
      << Pass("pass", texture, o, true, false, true) << "    }\n";
    // Stands in for the technique above without a shadow texture; its pass is named Decal and uses
    // the plain ColorBlend program.
    s << "    technique ShadowMapMultiPass\n    {\n        scheme Shadow\n"
      << Pass("pass Decal", texture, o, true) << "    }\n";
    // Ignores the options and the texture: the bake records the light that falls on the surface,
    // not its look.
    s << "    technique Bake\n    {\n        scheme Bake\n" << BakePass() << "    }\n";
    s << "}\n\n";
    return s.str();
}

// Writes shader sources, program scripts and materials. The file names given here are repeated in
// the source lines of the program scripts, so a rename has to be made in both places.
void GenerateMaterials(Output& out)
{
    // The programs go to the "Bootstrap" group, which is set up first, so every group's materials find them.
    out.Text("bootstrap/tarn_lit.vert", std::string("#version 120\n") + VertexShader);
    // The order of the parts matters: the version line must lead, and LightingCode must precede
    // ColorBlendMain, which calls Lighting and uses the uniforms declared there.
    out.Text("bootstrap/tarn_colorblend.frag", std::string("#version 120\n") + LightingCode + ColorBlendMain);
    // The caster's sources begin with their own #version line, so nothing is put in front of them.
    out.Text("bootstrap/tarn_caster.vert", CasterVertex);
    out.Text("bootstrap/tarn_caster.frag", CasterFragment);
    out.Script("bootstrap/tarn.program", ProgramScript());
    // The engine looks these up in its internal group: media/internal belongs to it.
    out.Text("internal/tarn_extrude.vert", ExtrudeShader);
    // These sources also carry their version line and are written as they are.
    out.Text("internal/tarn_shadowblend.vert", BlendVertex);
    out.Text("internal/tarn_shadowblend.frag", BlendFragment);
    out.Script("internal/engine.program", EngineProgramScript());
    // The caster of the dynamic texture shadows (32-bit float shadow textures).
    out.Script("materials/shadows.material",
               "material DepthShadowmap/Caster/Float\n{\n    technique\n    {\n        pass\n        {\n"
               "            vertex_program_ref Tarn/CasterVP\n            {\n            }\n"
               "            fragment_program_ref Tarn/CasterFP\n            {\n            }\n"
               "        }\n    }\n}\n\n");

    // The light-map page compositor.
    out.Text("materials/tarn_quad.vert", QuadVertex);
    // A single source for both page filters; CompositorProgramScript compiles it with and without
    // FILL.
    out.Text("materials/tarn_pagefilter.frag", PageFilterFragment);
    out.Script("materials/lightmaps.program", CompositorProgramScript());
    // The first material uses no programs and shows the texture unchanged, so it is spelled out;
    // the two filters come from CompositorPassMaterial. The names must match those in
    // CompositorScript.
    out.Script("materials/lightmaps.material",
               "// The page as it is: the compositor sets the source texture on the unit.\n"
               "material TextureCompositor/RenderQuad\n{\n    technique\n    {\n        pass\n        {\n"
               "            lighting off\n            depth_check off\n            depth_write off\n"
               "            cull_hardware none\n            texture_unit\n            {\n"
               "                filtering none\n                tex_address_mode clamp\n"
               "            }\n        }\n    }\n}\n\n" +
                   CompositorPassMaterial("TextureCompositor/FillInvalidPixels", "Tarn/FillFP") +
                   CompositorPassMaterial("TextureCompositor/BoxBlur", "Tarn/BoxBlurFP"));
    out.Script("materials/lightmaps.compositor", CompositorScript());

    // The player and its accessories.
    out.Script("materials/player.material", TintableMaterial("Tarn/Player", "player_alpha.png"));
    // The three player materials go to the same path, which relies on Script keeping what was
    // handed in before under that name.
    out.Script("materials/player.material", TintableMaterial("Tarn/Helmet", "helmet.png"));
    out.Script("materials/player.material", TintableMaterial("Tarn/Cigar", "cigar.png"));

    // Sky and editor helpers.
    out.Script("materials/sky.material",
               "material SkyBox\n{\n    technique\n    {\n        pass\n        {\n            lighting off\n"
               "            depth_write off\n            fog_override true\n            texture_unit\n            {\n"
               "                texture sky.png cubic\n                tex_address_mode clamp\n"
               "            }\n        }\n    }\n}\n\n");
    // There is no texture unit: the colour and its alpha come from the vertices. With depth
    // writing and culling off, a box can be seen from inside as well and does not hide what is
    // drawn after it.
    out.Script("materials/editor.material",
               "// The editor's selection boxes: vertex colours with alpha.\n"
               "material Transparent\n{\n    technique\n    {\n        pass\n        {\n            lighting off\n"
               "            scene_blend alpha_blend\n            depth_write off\n            cull_hardware none\n"
               "            diffuse vertexcolour\n            ambient vertexcolour\n        }\n    }\n}\n\n");
}

} // namespace mediagen
