// Material scripts and GLSL programs (GLSL 1.20 for RenderSystem_GL).
#include "Materials.h"
#include "Output.h"

#include <sstream>

namespace mediagen
{

namespace
{

const char* VertexShader = R"(#version 120
// Object-space lighting inputs for the fragment programs.
uniform mat4 worldViewProj;
uniform vec4 lightPos;
varying vec3 vNormal;
varying vec3 vLight;
varying vec2 vUv;
void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    vNormal = gl_Normal;
    vLight = lightPos.xyz - gl_Vertex.xyz * lightPos.w;
    vUv = gl_MultiTexCoord0.xy;
}
)";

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
vec3 Lighting()
{
    vec3 n = normalize(vNormal);
    float d = max(dot(n, normalize(vLight)), 0.0);
    float sky = 0.5 + 0.5 * n.y;
    return ambient.rgb * (0.7 + 0.6 * sky) + lightDiffuse.rgb * d;
}
)";

const char* TintMain = R"(
void main()
{
    vec4 tex = texture2D(diffuseMap, vUv);
    vec3 tint = BlendColor * (0.2 + 1.6 * tex.rgb);
    vec3 base = mix(tint, tex.rgb, tex.a);
    vec3 col = base * Lighting() * surfaceDiffuse.rgb;
    col += Highlight * (vec3(0.35) + 0.65 * BlendColor);
    gl_FragColor = vec4(col, surfaceDiffuse.a);
}
)";

const char* AlphaMain = R"(
void main()
{
    vec4 tex = texture2D(diffuseMap, vUv);
    vec3 col = tex.rgb * BlendColor * Lighting() * surfaceDiffuse.rgb;
    col += Highlight * (vec3(0.35) + 0.65 * BlendColor) * tex.a;
    gl_FragColor = vec4(col, tex.a * surfaceDiffuse.a);
}
)";

const char* GlowMain = R"(
void main()
{
    vec4 tex = texture2D(diffuseMap, vUv);
    vec3 col = tex.rgb * BlendColor * (1.0 + Highlight);
    gl_FragColor = vec4(col, min(1.0, tex.a * surfaceDiffuse.a * (1.0 + Highlight)));
}
)";

std::string ProgramScript()
{
    std::ostringstream s;
    s << "// GLSL programs of the game's materials.\n"
         "vertex_program Tarn/LitVP glsl\n{\n    source tarn_lit.vert\n"
         "    default_params\n    {\n"
         "        param_named_auto worldViewProj worldviewproj_matrix\n"
         "        param_named_auto lightPos light_position_object_space 0\n    }\n}\n\n";
    for (const char* fp : {"Tint", "Alpha", "Glow"})
    {
        std::string file = std::string("tarn_") + fp + ".frag";
        for (char& c : file)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        s << "fragment_program Tarn/" << fp << "FP glsl\n{\n    source " << file << "\n"
          << "    default_params\n    {\n"
             "        param_named diffuseMap int 0\n"
             "        param_named BlendColor float3 1 1 1\n"
             "        param_named Highlight float 0\n"
             "        param_named_auto lightDiffuse light_diffuse_colour 0\n"
             "        param_named_auto ambient ambient_light_colour\n"
             "        param_named_auto surfaceDiffuse surface_diffuse_colour\n    }\n}\n\n";
    }
    return s.str();
}

std::string Pass(const std::string& header, const std::string& fp, const std::string& texture,
                 const MaterialOptions& o, bool programs, bool manualTint = false)
{
    std::ostringstream s;
    s << "        " << header << "\n        {\n";
    if (o.shade != Shade::Tint)
        s << "            scene_blend alpha_blend\n            depth_write off\n";
    if (o.shade == Shade::Glow)
        s << "            lighting off\n";
    if (o.twoSided)
        s << "            cull_hardware none\n";
    if (o.depthBias)
        s << "            depth_bias " << o.depthBias << " " << o.depthBias << "\n";
    if (programs)
    {
        s << "            vertex_program_ref Tarn/LitVP\n            {\n            }\n"
          << "            fragment_program_ref Tarn/" << fp << "\n            {\n"
          << "                param_named BlendColor float3 " << o.blend[0] << " " << o.blend[1] << " " << o.blend[2]
          << "\n                param_named Highlight float 0\n            }\n";
    }
    s << "            texture_unit\n            {\n                texture_alias MainTexture\n"
      << "                texture " << texture << "\n";
    if (manualTint)
        s << "                colour_op_ex blend_texture_alpha src_texture src_manual 1 1 1\n";
    s << "            }\n        }\n";
    return s.str();
}

} // namespace

std::string TintableMaterial(const std::string& name, const std::string& texture, const MaterialOptions& o)
{
    const std::string fp = o.shade == Shade::Tint ? "TintFP" : o.shade == Shade::Alpha ? "AlphaFP" : "GlowFP";
    std::ostringstream s;
    s << "material " << name << "\n{\n";
    if (!o.castShadows)
        s << "    receive_shadows off\n";
    s << "    technique Default\n    {\n" << Pass("pass", fp, texture, o, true) << "    }\n";
    s << "    technique Default2\n    {\n" << Pass("pass", fp, texture, o, false, true) << "    }\n";
    s << "    technique Default3\n    {\n" << Pass("pass", fp, texture, o, false) << "    }\n";
    s << "    technique ShadowMapOnePass\n    {\n        scheme Shadow\n" << Pass("pass", fp, texture, o, true)
      << "    }\n";
    s << "    technique ShadowMapMultiPass\n    {\n        scheme Shadow\n"
      << Pass("pass Decal", fp, texture, o, true) << "    }\n";
    s << "}\n\n";
    return s.str();
}

void GenerateMaterials(Output& out)
{
    // The programs go to the "Bootstrap" group, which is set up first, so every group's materials find them.
    out.Text("bootstrap/tarn_lit.vert", VertexShader);
    out.Text("bootstrap/tarn_tint.frag", std::string("#version 120\n") + LightingCode + TintMain);
    out.Text("bootstrap/tarn_alpha.frag", std::string("#version 120\n") + LightingCode + AlphaMain);
    out.Text("bootstrap/tarn_glow.frag", std::string("#version 120\n") + LightingCode + GlowMain);
    out.Script("bootstrap/tarn.program", ProgramScript());

    // The player and its accessories.
    out.Script("materials/player.material", TintableMaterial("Tarn/Player", "player_alpha.png"));
    out.Script("materials/player.material", TintableMaterial("Tarn/Helmet", "helmet.png"));
    out.Script("materials/player.material", TintableMaterial("Tarn/Cigar", "cigar.png"));

    // Sky and editor helpers.
    out.Script("materials/sky.material",
               "material SkyBox\n{\n    technique\n    {\n        pass\n        {\n            lighting off\n"
               "            depth_write off\n            fog_override true\n            texture_unit\n            {\n"
               "                cubic_texture sky.png combinedUVW\n                tex_address_mode clamp\n"
               "            }\n        }\n    }\n}\n\n");
    out.Script("materials/editor.material",
               "// The editor's selection boxes: vertex colours with alpha.\n"
               "material Transparent\n{\n    technique\n    {\n        pass\n        {\n            lighting off\n"
               "            scene_blend alpha_blend\n            depth_write off\n            cull_hardware none\n"
               "            diffuse vertexcolour\n            ambient vertexcolour\n        }\n    }\n}\n\n");
}

} // namespace mediagen
