// Renders model sheets of the generated media with RenderSystem_GL and checks the pictures are not blank.
#include "BlockTable.h"
#include "Image.h"
#include "PlayerRig.h"

#include <Ogre.h>
#include <OgreCompositorManager.h>
#include <OgreHighLevelGpuProgramManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

namespace
{

using Ogre::Vector3;

// Owns one running OGRE instance over the generated media. Each test builds its own, so materials,
// meshes and scenes start afresh per test. Start() has to succeed before NewScene() or any of the
// helpers below is used, because they all go through the OGRE singletons that it creates.
struct Engine
{
    // Declared before root on purpose: members are destroyed in reverse order, so the log manager
    // outlives the Root that writes to it.
    std::unique_ptr<Ogre::LogManager> logs;
    std::unique_ptr<Ogre::Root> root;
    // Plain pointers that root owns, so they must not be deleted here. After the destructor has
    // shut root down they dangle.
    Ogre::RenderWindow* window = nullptr;
    Ogre::SceneManager* scene = nullptr;

    // Returns false only when no render system was registered; other failures surface as OGRE
    // exceptions. The order matters: plugins, then render system, then window, then resources,
    // since shaders and textures need the graphics context that the window brings.
    bool Start()
    {
        // Created before Root so that Root picks up this log manager instead of making its own.
        // The log flags make it the default log, keep it off the console and still write the file.
        logs = std::make_unique<Ogre::LogManager>();
        logs->createLog("modelsheet.log", true, false, false);
        root = std::make_unique<Ogre::Root>("", "", "");
        root->loadPlugin(std::string(TARN_OGRE_PLUGIN_DIR) + "/RenderSystem_GL");
        root->loadPlugin(std::string(TARN_OGRE_PLUGIN_DIR) + "/Codec_STBI");
        if (root->getAvailableRenderers().empty())
            return false;
        Ogre::RenderSystem* rs = root->getAvailableRenderers().front();
        rs->setConfigOption("Full Screen", "No");
        root->setRenderSystem(rs);
        // Passing false stops OGRE from opening a window by itself. The one created next is small
        // because the pictures are drawn into textures, not into the window.
        root->initialise(false);
        window = root->createRenderWindow("Model sheet", 320, 240, false);
        auto& rgm = Ogre::ResourceGroupManager::getSingleton();
        const std::string media = std::string(TARN_RUN_DIR) + "/media/";
        // This group and Bootstrap are each initialised before the next locations are added, so
        // whatever their scripts declare already exists when the later material scripts are
        // parsed.
        rgm.addResourceLocation(media + "internal", "FileSystem", Ogre::RGN_INTERNAL);
        rgm.initialiseResourceGroup(Ogre::RGN_INTERNAL);
        rgm.createResourceGroup("Bootstrap");
        rgm.addResourceLocation(media + "bootstrap", "FileSystem", "Bootstrap");
        rgm.initialiseResourceGroup("Bootstrap");
        for (const char* dir : {"materials", "textures", "meshes"})
            rgm.addResourceLocation(media + dir, "FileSystem", "General");
        rgm.createResourceGroup("Blocks");
        // The last argument makes the location recursive, so meshes in theme folders are addressed
        // with their relative path, such as "desert/cube_1.mesh".
        rgm.addResourceLocation(media + "blocks", "FileSystem", "Blocks", true);
        // Parses the scripts of the remaining groups; groups that are already initialised are
        // skipped. It must precede NewScene(), whose sky box looks up a material by name.
        rgm.initialiseAllResourceGroups();
        NewScene();
        return true;
    }

    // A scene with the game's lighting: ambient 0.4, a directional sun, the sky box.
    Ogre::SceneManager* NewScene()
    {
        // Every call adds another scene manager and repoints the member. The earlier one stays
        // alive until root shuts down, and a caller holding its own pointer has to assign the
        // returned one.
        scene = root->createSceneManager();
        scene->setAmbientLight(Ogre::ColourValue(0.4f, 0.4f, 0.4f));
        Ogre::Light* sun = scene->createLight("Sun");
        sun->setType(Ogre::Light::LT_DIRECTIONAL);
        Ogre::SceneNode* sunNode = scene->getRootSceneNode()->createChildSceneNode();
        sunNode->attachObject(sun);
        // The light takes its direction from the node it is attached to, so the node is turned,
        // not the light. The vector points steeply down, towards +X and -Z.
        sunNode->setDirection(Vector3(0.4f, -1, -0.4f).normalisedCopy(), Ogre::Node::TS_WORLD);
        sun->setDiffuseColour(0.6f, 0.6f, 0.6f);
        sun->setSpecularColour(0.2f, 0.2f, 0.2f);
        // The box faces lie 2500 from the camera, so its corners are about 4330 away (2500 times
        // the square root of 3). That stays inside the far clip distance of 5000 set in Camera();
        // a larger box or a shorter far plane would cut the corners off.
        scene->setSkyBox(true, "SkyBox", 2500);
        return scene;
    }

    ~Engine()
    {
        // root is null when Start() was never reached or threw before creating it.
        if (root)
            root->shutdown();
        root.reset();
    }
};

// One counter supplies the suffix for entities, materials, textures, meshes and cameras. It is
// never reset between scenes, because materials, meshes and textures are registered with managers
// shared by all scenes and a repeated name would clash.
int entityCounter = 0;

// Puts a mesh on a node of its own directly under the scene root, with yaw in degrees about the
// vertical axis. The scene owns the entity, so callers may ignore the result. They can also reach
// the node through getParentSceneNode() to adjust it further, as the items picture does.
Ogre::Entity* Place(Ogre::SceneManager* scene, const std::string& mesh, const Vector3& pos, float yaw = 0,
                    const std::string& group = Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME)
{
    Ogre::Entity* e = scene->createEntity("E" + std::to_string(++entityCounter), mesh, group);
    Ogre::SceneNode* n = scene->getRootSceneNode()->createChildSceneNode(pos);
    n->yaw(Ogre::Degree(yaw));
    n->attachObject(e);
    return e;
}

// Gives an entity its own material copies and tints them (the game's cloned materials).
void Tint(Ogre::Entity* e, const Ogre::ColourValue& c)
{
    for (unsigned i = 0; i < e->getNumSubEntities(); ++i)
    {
        Ogre::SubEntity* se = e->getSubEntity(i);
        // Entities made from the same mesh share its materials, so writing the colour into the
        // original would recolour all of them. With a clone for each sub-entity, a red and a blue
        // player can stand in the same scene.
        Ogre::MaterialPtr clone = se->getMaterial()->clone("Tint" + std::to_string(++entityCounter));
        se->setMaterial(clone);
        // Loaded before the parameters are touched, since named constants are resolved through the
        // loaded program.
        clone->load();
        for (const char* tech : {"Default", "ShadowMapOnePass"})
        {
            // A technique that is missing, has no passes or has no fragment program is skipped
            // silently, so a material outside the convention simply keeps its colour. Only red,
            // green and blue are passed on; alpha is dropped.
            Ogre::Technique* t = clone->getTechnique(tech);
            if (t && t->getNumPasses() && t->getPass(0)->hasFragmentProgram())
                t->getPass(0)->getFragmentProgramParameters()->setNamedConstant("BlendColor", Vector3(c.r, c.g, c.b));
        }
    }
}

// The main texture is the first texture unit of every pass (the unit named "MainTexture").
void SetMainTexture(const Ogre::MaterialPtr& m, const std::string& texture)
{
    // Changes the material in place, so callers pass a clone; otherwise everything that uses the
    // material would change its picture. Passes without texture units are left alone.
    for (Ogre::Technique* t : m->getTechniques())
        for (Ogre::Pass* pass : t->getPasses())
            if (pass->getNumTextureUnitStates())
                pass->getTextureUnitState(0)->setTextureName(texture);
}

// Builds a posed player from Place() and Tint(). Each entry of anims pairs an animation name with
// a fraction of its length from 0 to 1, not a time in seconds.
Ogre::Entity* Player(Ogre::SceneManager* scene, const Vector3& pos, float yaw, const Ogre::ColourValue& team,
                     const std::vector<std::pair<std::string, float>>& anims, bool vest = false)
{
    Ogre::Entity* p = Place(scene, "player.mesh", pos, yaw, "General");
    Tint(p, team);
    // Has to come after Tint(), which gave every sub-entity its own material; before that, the
    // vest would end up on every player.
    if (vest)
        for (unsigned i = 0; i < p->getNumSubEntities(); ++i)
            SetMainTexture(p->getSubEntity(i)->getMaterial(), "player_alpha_vest.png");
    // Cumulative blending applies each enabled animation at its full weight. With the default
    // averaging, "run" and "holdmg2hands", both at weight 1, would each be scaled down to half and
    // neither the legs nor the arms would reach their pose.
    p->getSkeleton()->setBlendMode(Ogre::ANIMBLEND_CUMULATIVE);
    for (const auto& [name, t] : anims)
    {
        Ogre::AnimationState* s = p->getAnimationState(name);
        s->setEnabled(true);
        // With looping on, a time equal to the full length wraps round to 0, so {"dieflyback",
        // 1.0f} would show the first pose instead of the last. Looping must be off before the
        // position is set.
        s->setLoop(false);
        s->setWeight(1);
        s->setTimePosition(t * s->getLength());
    }
    return p;
}

// Tints a weapon and hangs it on one of the player's two wrist bones, so it follows whatever pose
// Player() has set. The player's skeleton must contain these bones.
void Hold(Ogre::SceneManager* scene, Ogre::Entity* player, const std::string& mesh, bool left,
          const Ogre::ColourValue& team)
{
    Ogre::Entity* w = scene->createEntity("W" + std::to_string(++entityCounter), mesh);
    Tint(w, team);
    // The two bones need different treatment: on the right one the mesh is turned by 180 degrees
    // about X, on the left one it is attached as it is.
    if (left)
        player->attachObjectToBone("poignet_gauche", w);
    else
        player->attachObjectToBone("poignet_droite", w, Ogre::Quaternion(Ogre::Degree(180), Vector3::UNIT_X));
    // The count is checked first because asking for sub-entity 1 of a single-part mesh is invalid.
    if (mesh == "katana.mesh" && w->getNumSubEntities() > 1)
        w->getSubEntity(1)->setVisible(false);
}

// Renders the scene from a camera into a picture (twice the size, then averaged down for smooth edges).
std::vector<uint8_t> Render(Ogre::Camera* cam, int width, int height, const std::string& scheme = "Default")
{
    const int W = width * 2, H = height * 2;
    // The texture keeps its own unique name and stays registered until the engine shuts down, so
    // each call adds one. A 1200 by 800 picture needs a target of 2400 by 1600.
    Ogre::TexturePtr tex = Ogre::TextureManager::getSingleton().createManual(
        "Sheet" + std::to_string(++entityCounter), "General", Ogre::TEX_TYPE_2D, W, H, 0, Ogre::PF_BYTE_RGBA,
        Ogre::TU_RENDERTARGET);
    Ogre::RenderTarget* target = tex->getBuffer()->getRenderTarget();
    Ogre::Viewport* vp = target->addViewport(cam);
    vp->setBackgroundColour(Ogre::ColourValue(0.55f, 0.7f, 0.85f));
    // The scheme decides which technique each material uses in this viewport. "Shadow" therefore
    // changes the shading without touching any material.
    vp->setMaterialScheme(scheme);
    // Set on every call because one camera may be used for pictures of different shapes; without
    // it the image would be stretched.
    cam->setAspectRatio(float(W) / H);
    // No frame loop runs in these tests, so the target has to be drawn explicitly before its
    // pixels are read.
    target->update();
    std::vector<uint8_t> big(size_t(W) * H * 4);
    // The box only wraps the vector's memory, so the copy below lands directly in big. The same
    // object serves as the region to read and as the destination, and the byte format fixes the
    // order as red, green, blue, alpha.
    Ogre::PixelBox box(W, H, 1, Ogre::PF_BYTE_RGBA, big.data());
    target->copyContentsToMemory(box, box);
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // Averages a 2 by 2 block per channel: output pixel (1, 0) takes columns 2 and 3
                // of rows 0 and 1. The sum is at most 4 * 255 = 1020, so the quarter of it fits a
                // byte again.
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += big[(size_t(y * 2 + dy) * W + (x * 2 + dx)) * 4 + c];
                // Alpha is forced to opaque, so whatever blending left in the target cannot make
                // parts of the saved picture see-through.
                out[(size_t(y) * width + x) * 4 + c] = uint8_t(c == 3 ? 255 : sum / 4);
            }
    // The texture outlives this call, so its viewport, which refers to the camera, is taken off
    // it.
    target->removeAllViewports();
    return out;
}

// A picture is blank when nearly all pixels share one colour.
double Variety(const std::vector<uint8_t>& rgba)
{
    // Returns the share of pixels that do not have the most common colour: 0 for a uniform
    // picture, close to 1 for a varied one. The picture needs at least one pixel.
    std::map<uint32_t, int> counts;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        counts[(rgba[i] >> 3) << 10 | (rgba[i + 1] >> 3) << 5 | (rgba[i + 2] >> 3)]++;
    // Each channel keeps its top five bits, so slight shading differences count as the same
    // colour: 200 and 207 both become 25, while 208 becomes 26. Alpha is ignored.
    int most = 0;
    for (const auto& [k, n] : counts)
        most = std::max(most, n);
    return 1.0 - double(most) / (rgba.size() / 4);
}

// Lays a horizontal rectangle with the floor material. Expects x0 < x1 and z0 < z1; swapping one
// pair reverses the winding and turns the visible side downwards.
void Floor(Ogre::SceneManager* scene, float x0, float z0, float x1, float z1)
{
    Ogre::ManualObject* m = scene->createManualObject();
    m->begin("World/Floor", Ogre::RenderOperation::OT_TRIANGLE_LIST, "Blocks");
    auto v = [&](float x, float z) {
        m->position(x, 0, z);
        m->normal(0, 1, 0);
        // The texture repeats every 10 units, so a floor from -60 to 60 shows it 12 times across.
        m->textureCoord(x / 10, z / 10);
        // Fills the second coordinate set, the one light maps use, with a single point.
        m->textureCoord(0, 0);
    };
    // The corners run counter-clockwise seen from above, which OGRE treats as the front face.
    v(x0, z0);
    v(x0, z1);
    v(x1, z1);
    v(x1, z0);
    m->quad(0, 1, 2, 3);
    m->end();
    const std::string name = "Floor" + std::to_string(++entityCounter);
    // The mesh is a copy registered under its own name, so the manual object can go and the floor
    // can be placed like any other entity.
    m->convertToMesh(name, "Blocks");
    scene->destroyManualObject(m);
    // Sunk slightly so that it does not share a plane with surfaces at height 0, which would
    // flicker against it.
    Place(scene, name, Vector3(0, -0.05f, 0), 0, "Blocks");
}

// Hangs the camera on a node, with a vertical field of view in degrees. The aspect ratio is left
// to Render(), which knows the picture size.
Ogre::Camera* Camera(Ogre::SceneManager* scene, const Vector3& eye, const Vector3& target, float fov)
{
    Ogre::Camera* cam = scene->createCamera("Cam" + std::to_string(++entityCounter));
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    // Keeps the horizon level when lookAt() turns the node.
    node->setFixedYawAxis(true);
    node->attachObject(cam);
    cam->setNearClipDistance(1);
    cam->setFarClipDistance(5000);
    // The position has to be set first, because lookAt() works out the direction from where the
    // node is at that moment.
    node->setPosition(eye);
    node->lookAt(target, Ogre::Node::TS_WORLD);
    cam->setFOVy(Ogre::Degree(fov));
    return cam;
}

void Save(const std::vector<uint8_t>& picture, int w, int h, const char* file)
{
    // In a 1200 by 800 picture the commonest shade must cover fewer than 480000 of the 960000
    // pixels. The check is not fatal, so a failing picture is still written and can be looked at.
    // w and h must be the size given to Render().
    EXPECT_GT(Variety(picture), 0.5) << file;
    EXPECT_TRUE(mediagen::WritePngRgba(file, w, h, picture.data()));
}

// Tinting, highlighting and theme texturing find their targets only by these names; a misspelt technique,
// pass or program parameter would leave a player or a block untinted without any message.
TEST(ModelSheet, TintableMaterialsFollowTheConvention)
{
    Engine engine;
    ASSERT_TRUE(engine.Start()) << "no render system";
    auto& materials = Ogre::MaterialManager::getSingleton();
    for (const char* name : {"SkyBox", "Transparent", "DepthShadowmap/Caster/Float", "red_flag", "blue_flag"})
        EXPECT_TRUE(materials.getByName(name)) << name;
    // A set, because many meshes share materials and each needs checking only once. The world and
    // template materials are listed by hand, while the loop below adds those found in the meshes.
    std::set<std::string> tintable = {"World/Floor", "World/Walls", "World/Border", "Tarn/OpaqueTextureTemplateMaterial",
                                      "Tarn/TransparentTextureTemplateMaterial", "Tarn/BorderTextureTemplateMaterial"};
    // The player, its gear and the map markers the game colours.
    for (const char* mesh : {"player.mesh", "parts_body.mesh", "helmet.mesh", "cigar.mesh", "mysphere.mesh",
                             "katana.mesh", "mp5-right.mesh", "mp5-left.mesh", "shotgun.mesh", "coktail_banana.mesh",
                             "rocket_launcher.mesh", "shock_rifle.mesh", "coco_flash.mesh", "portal.mesh",
                             "portal_exit.mesh", "item_spawn.mesh"})
        for (Ogre::SubMesh* sm : Ogre::MeshManager::getSingleton()
                                     .load(mesh, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME)
                                     ->getSubMeshes())
            tintable.insert(sm->getMaterialName());
    for (const std::string& name : tintable)
    {
        SCOPED_TRACE(name);
        Ogre::MaterialPtr m = materials.getByName(name);
        ASSERT_TRUE(m);
        // Loads the programs so that their constant definitions can be queried below.
        m->load();
        for (const std::string tech : {"Default", "Default2", "Default3", "ShadowMapOnePass", "ShadowMapMultiPass"})
        {
            Ogre::Technique* t = m->getTechnique(tech);
            ASSERT_TRUE(t && t->getNumPasses()) << tech;
            // In the multi-pass technique the textured pass is found by name; in the other four it
            // is the first one.
            Ogre::Pass* pass = tech == "ShadowMapMultiPass" ? t->getPass("Decal") : t->getPass(0);
            ASSERT_TRUE(pass) << tech;
            ASSERT_TRUE(pass->getNumTextureUnitStates()) << tech;
            // The game's main-texture switch finds the unit by its name.
            EXPECT_EQ(pass->getTextureUnitState(0)->getName(), "MainTexture") << tech;
            if (tech == "Default2" || tech == "Default3")
                continue; // tinted through the texture unit's colour operation
            ASSERT_TRUE(pass->hasFragmentProgram()) << tech;
            Ogre::GpuProgramParametersSharedPtr params = pass->getFragmentProgramParameters();
            // These lookups return null for an unknown name, so the assertion can report the
            // technique instead of an exception ending the test.
            const Ogre::GpuConstantDefinition* colour = params->_findNamedConstantDefinition("BlendColor");
            const Ogre::GpuConstantDefinition* glow = params->_findNamedConstantDefinition("Highlight");
            ASSERT_TRUE(colour && glow) << tech;
            // Tint() writes a three-component vector, so the program has to declare the colour
            // with exactly that type.
            EXPECT_EQ(colour->constType, Ogre::GCT_FLOAT3) << tech;
            EXPECT_EQ(glow->constType, Ogre::GCT_FLOAT1) << tech;
        }
    }
}

// Light maps bake every surface that carries a second coordinate set through its material's "Bake"
// technique and show the page through the lit look's program; a material without either would stay
// black on its page or unlit in the game.
TEST(ModelSheet, LightMappedMaterialsBakeAndBlend)
{
    Engine engine;
    ASSERT_TRUE(engine.Start()) << "no render system";
    auto& materials = Ogre::MaterialManager::getSingleton();
    // These three are seeded by hand, since they are applied to surfaces built in code and need
    // not occur in a block mesh.
    std::set<std::string> names = {"World/Floor", "World/Walls", "World/Border"};
    Ogre::StringVectorPtr meshes = Ogre::ResourceGroupManager::getSingleton().findResourceNames("Blocks", "*.mesh");
    ASSERT_FALSE(meshes->empty());
    for (const std::string& mesh : *meshes)
    {
        for (Ogre::SubMesh* sm : Ogre::MeshManager::getSingleton().load(mesh, "Blocks")->getSubMeshes())
        {
            // A submesh either has its own vertices or uses those of its parent mesh; reading the
            // wrong one could give null.
            Ogre::VertexData* data = sm->useSharedVertices ? sm->parent->sharedVertexData : sm->vertexData;
            // Index 1 is the second coordinate set. Submeshes without it are not light mapped and
            // add no name.
            if (data->vertexDeclaration->findElementBySemantic(Ogre::VES_TEXTURE_COORDINATES, 1))
                names.insert(sm->getMaterialName());
        }
    }
    // Guards against a scan that finds next to nothing and lets the loop below pass trivially.
    // With three seeded names, at least 18 others must come from the meshes.
    EXPECT_GT(names.size(), 20u);
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        Ogre::MaterialPtr m = materials.getByName(name);
        ASSERT_TRUE(m);
        m->load();
        bool bake = false;
        // Looks at the scheme, not the technique's name, and one matching technique is enough. The
        // pass count is tested first because getPass(0) needs a pass to exist.
        for (Ogre::Technique* t : m->getTechniques())
            bake |= t->getSchemeName() == "Bake" && t->getNumPasses() && t->getPass(0)->hasVertexProgram();
        EXPECT_TRUE(bake);
        Ogre::Technique* lit = m->getTechnique("Default");
        ASSERT_TRUE(lit && lit->getNumPasses());
        ASSERT_TRUE(lit->getPass(0)->hasFragmentProgram());
        EXPECT_EQ(lit->getPass(0)->getFragmentProgramName(), "ColorBlend");
    }
    // The programs the baked materials switch to and the page compositor's pieces exist.
    for (const char* program : {"ColorBlend", "ShadowColorBlend", "Tarn/BakeVP", "Tarn/BakeFP"})
        EXPECT_TRUE(Ogre::HighLevelGpuProgramManager::getSingleton().getByName(program, Ogre::RGN_AUTODETECT))
            << program;
    for (const char* compositor : {"RenderQuad", "FillInvalidPixelsExpand", "BoxBlur"})
        EXPECT_TRUE(Ogre::CompositorManager::getSingleton().getByName(compositor, Ogre::RGN_AUTODETECT)) << compositor;
    EXPECT_TRUE(materials.getByName("TextureCompositor/RenderQuad"));
}

// Draws one picture after another with a single engine. Players and shadows share a scene; each
// later picture gets a fresh one, so nothing from an earlier sheet shows up. The sheets are judged
// only by Save(), while a mesh that cannot be found ends the test with an exception.
TEST(ModelSheet, RendersPlayersWeaponsBlocksAndItems)
{
    Engine engine;
    ASSERT_TRUE(engine.Start()) << "no render system";
    Ogre::SceneManager* scene = engine.scene;
    const Ogre::ColourValue red(0.9f, 0.12f, 0.1f), blue(0.12f, 0.35f, 1.0f);

    // Players: every weapon in its hold, running, attacking, throwing, dying.
    struct Shot
    {
        // Animation name and fraction of its length, as Player() expects.
        std::vector<std::pair<std::string, float>> anims;
        // Mesh name and whether it goes on the left wrist, as Hold() expects.
        std::vector<std::pair<std::string, bool>> held;
        bool vest;
        bool helmet;
    };
    // The order matters: the loop below picks the team colour by odd or even index and treats
    // entries 8 and 11 specially, so new entries belong at the end or those indices must move
    // along.
    const std::vector<Shot> shots = {
        {{{"settingsanim", 0.0f}}, {}, false, false},
        {{{"holdmg2hands", 0}, {"run", 0.25f}}, {{"mp5-right.mesh", false}, {"mp5-left.mesh", true}}, false, false},
        {{{"holdmg1hand", 0}, {"run", 0.7f}}, {{"mp5-right.mesh", false}}, true, true},
        {{{"holdshotgun", 0}}, {{"shotgun.mesh", false}}, false, false},
        {{{"holdrl", 0}}, {{"rocket_launcher.mesh", false}}, false, true},
        {{{"holdshock", 0}}, {{"shock_rifle.mesh", false}}, true, false},
        {{{"holdkatana", 0}}, {{"katana.mesh", false}, {"katana_sheath.mesh", true}}, false, false},
        {{{"attackkatana", 0.5f}}, {{"katana.mesh", false}, {"katana_sheath.mesh", true}}, false, false},
        {{{"holdcocktail", 0}}, {{"coktail_banana.mesh", false}}, false, false},
        {{{"throwcocktail", 0.42f}}, {{"coco_flash.mesh", false}}, false, false},
        {{{"jump", 1.0f}, {"holdmg1hand", 0}}, {{"mp5-right.mesh", false}}, false, false},
        {{{"dieflyback", 1.0f}}, {}, false, false},
    };
    for (size_t i = 0; i < shots.size(); ++i)
    {
        const Shot& s = shots[i];
        // Six to a row, 10 apart, with the next row 13 further back: entry 8 stands at x = 2 * 10
        // - 25 = -5 and z = -13.
        Vector3 pos(float(i % 6) * 10.0f - 25, 0, float(i / 6) * -13.0f);
        Ogre::Entity* p = Player(scene, pos, i == 11 ? 60.0f : -15.0f, i % 2 ? blue : red, s.anims, s.vest);
        for (const auto& [mesh, left] : s.held)
            Hold(scene, p, mesh, left, i % 2 ? blue : red);
        if (s.helmet)
            p->attachObjectToBone("cou", scene->createEntity("H" + std::to_string(++entityCounter), "helmet.mesh"));
        // Entry 8 is the one in the "holdcocktail" pose; it also gets a cigar on a finger bone.
        if (i == 8)
            p->attachObjectToBone("doigts_gauche", scene->createEntity("C" + std::to_string(++entityCounter), "cigar.mesh"),
                                  Ogre::Quaternion(Ogre::Degree(90), Vector3::UNIT_Z), Vector3(0.2f, 0, 0.1f));
    }
    Floor(scene, -60, -60, 60, 40);
    Ogre::Camera* playersCam = Camera(scene, Vector3(0, 19, 50), Vector3(0, 2.5f, -6), 40);
    Save(Render(playersCam, 1200, 800), 1200, 800, "modelsheet_players.png");

    // The same players with the dynamic texture shadows the game switches on (scheme "Shadow").
    Ogre::MaterialPtr caster = Ogre::MaterialManager::getSingleton().getByName("DepthShadowmap/Caster/Float");
    ASSERT_TRUE(caster);
    // Compiling sorts out which techniques the hardware supports, so getBestTechnique() is null
    // afterwards if none can be used.
    caster->compile();
    ASSERT_TRUE(caster->getBestTechnique());
    // In the integrated mode the materials' own shaders read the shadow texture, which is why the
    // picture is then drawn with the "Shadow" scheme. It is switched on only after the plain
    // picture has been saved from the same scene and camera.
    scene->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    scene->setShadowCameraSetup(std::make_shared<Ogre::FocusedShadowCameraSetup>());
    scene->setShadowFarDistance(300);
    scene->setShadowTextureSize(1024);
    scene->setShadowTextureCasterMaterial(caster);
    scene->setShadowTextureSelfShadow(true);
    scene->setShadowTexturePixelFormat(Ogre::PF_FLOAT32_R);
    Save(Render(playersCam, 1200, 800, "Shadow"), 1200, 800, "modelsheet_shadows.png");
    {
        // The caster material wrote the players into the shadow texture (cleared to 1 where nothing is).
        Ogre::TexturePtr st = scene->getShadowTexture(0);
        // Read back in the same single-float format that was set for the shadow texture. This must
        // follow the Render() call above, which fills it.
        std::vector<float> depth(st->getWidth() * st->getHeight());
        Ogre::PixelBox box(st->getWidth(), st->getHeight(), 1, Ogre::PF_FLOAT32_R, depth.data());
        st->getBuffer()->blitToMemory(box);
        // A single texel nearer than the cleared value is enough to show that something was drawn.
        EXPECT_LT(*std::min_element(depth.begin(), depth.end()), 0.99f);
    }
    scene->setShadowTechnique(Ogre::SHADOWTYPE_NONE);

    // Animations seen from the side: the run cycle, one-shots at their peaks and the four deaths' last poses.
    scene = engine.NewScene();
    // The first 20 entries are laid out in columns of ten and the last five are the lying poses.
    // Adding an entry before index 20, or another death, means adjusting the threshold and deathZ
    // below.
    const std::vector<std::vector<std::pair<std::string, float>>> frames = {
        {{"run", 0.0f}, {"holdkatana", 0}}, {{"run", 0.125f}, {"holdkatana", 0}}, {{"run", 0.25f}, {"holdkatana", 0}},
        {{"run", 0.375f}, {"holdkatana", 0}}, {{"run", 0.5f}, {"holdkatana", 0}}, {{"run", 0.625f}, {"holdkatana", 0}},
        {{"run", 0.75f}, {"holdkatana", 0}}, {{"run", 0.875f}, {"holdkatana", 0}}, {{"reverse", 0.25f}, {"holdmg1hand", 0}},
        {{"jump", 1.0f}, {"holdshotgun", 0}},
        {{"land", 0.3f}}, {{"attackkatana", 0.24f}}, {{"attackkatana", 0.56f}}, {{"throwcocktail", 0.42f}},
        {{"throwcocktail", 0.67f}}, {{"blockkatana1", 0.5f}}, {{"hitfrontleft", 0.2f}}, {{"reloadmg2hand", 0.41f}},
        {{"smokecocktail", 0.55f}}, {{"settingsanim", 0.55f}}, {{"dieflyback", 1.0f}}, {{"dieflyforwards", 1.0f}},
        {{"dieballs", 0.45f}}, {{"dieballs", 1.0f}}, {{"diesideways", 1.0f}}};
    for (size_t i = 0; i < frames.size(); ++i)
    {
        // The deaths lie down full length (backwards towards -Z, forwards towards +Z): their row is spread out.
        const float deathZ[] = {10, -12, -32, -52, -72};
        // The column comes from integer division: entry 13 stands at x = 16, z = -27, and entry 21
        // at x = 32, z = -12. deathZ is read only from index 20 on, where i - 20 runs from 0 to 4.
        Vector3 pos(float(i / 10) * 16.0f, 0, i >= 20 ? deathZ[i - 20] : float(i % 10) * -9.0f);
        Player(scene, pos, 0, i % 2 ? blue : red, frames[i]);
    }
    Floor(scene, -60, -120, 60, 40);
    // The camera looks along -X while the players are not turned, so they appear in profile.
    Save(Render(Camera(scene, Vector3(92, 40, -40), Vector3(14, 0, -40), 50), 1600, 1000), 1600, 1000,
         "modelsheet_animations.png");

    // A small arena in each theme: floor, walls and the border strip as the world builds them, some blocks.
    for (const mediagen::ThemeDef& theme : mediagen::Themes())
    {
        scene = engine.NewScene();
        const float W = 120, H = 80, h = 30;
        // Builds a parallelogram from corner o along the edges e1 and e2, with its own copy of the
        // material. flip selects the side that faces the viewer.
        auto quad = [&](const std::string& material, Vector3 o, Vector3 e1, Vector3 e2, bool flip) {
            // The copy leaves the shared material untouched, so the next theme starts from the
            // same original.
            Ogre::MaterialPtr m = Ogre::MaterialManager::getSingleton()
                                      .getByName(material)
                                      ->clone(material + std::to_string(++entityCounter), true, "Blocks");
            const std::string tex = material == "World/Floor" ? "floor.png" : material == "World/Walls" ? "walls.png" : "border.png";
            SetMainTexture(m, theme.directory + "/" + tex);
            Ogre::ManualObject* q = scene->createManualObject();
            q->begin(m->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, "Blocks");
            // For the floor, e2 x e1 = (0, 0, 80) x (120, 0, 0) points to +Y, so no flip is
            // needed. The border strip behind the back wall has e2 = (0, 0, -30), which gives -Y
            // and has to be flipped to face up.
            Vector3 n = e2.crossProduct(e1).normalisedCopy() * (flip ? -1.0f : 1.0f);
            // One repeat per 10 units: the back wall, 120 long and 30 high, shows its texture 12
            // times across and 3 times down.
            const float u = e1.length() / 10, v = e2.length() / 10;
            const std::pair<Vector3, Ogre::Vector2> corners[] = {
                {o, {0, 0}}, {o + e2, {0, v}}, {o + e1 + e2, {u, v}}, {o + e1, {u, 0}}};
            for (const auto& [p, t] : corners)
            {
                q->position(p);
                q->normal(n);
                q->textureCoord(t);
            }
            // The winding must turn together with the normal; otherwise the face would be culled
            // from the side it is lit on.
            if (flip)
                q->quad(3, 2, 1, 0);
            else
                q->quad(0, 1, 2, 3);
            q->end();
            scene->getRootSceneNode()->createChildSceneNode()->attachObject(q);
        };
        // The floor has walls at the back, left and right, while the side at z = H stays open
        // towards the camera. The border strips lie at the top of the walls and reach 30 outwards,
        // and the last two quads fill the back corners between them.
        quad("World/Floor", {0, 0, 0}, {W, 0, 0}, {0, 0, H}, false);
        quad("World/Walls", {0, h, 0}, {W, 0, 0}, {0, -h, 0}, false);
        quad("World/Border", {0, h, 0}, {W, 0, 0}, {0, 0, -30}, true);
        quad("World/Walls", {0, h, 0}, {0, 0, H}, {0, -h, 0}, true);
        quad("World/Border", {0, h, 0}, {0, 0, H}, {-30, 0, 0}, false);
        quad("World/Walls", {W, h, 0}, {0, 0, H}, {0, -h, 0}, false);
        quad("World/Border", {W, h, 0}, {0, 0, H}, {30, 0, 0}, true);
        quad("World/Border", {0, h, 0}, {-30, 0, 0}, {0, 0, -30}, false);
        quad("World/Border", {W, h, 0}, {30, 0, 0}, {0, 0, -30}, true);
        const std::string d = theme.directory + "/";
        // Every theme folder must contain all of these meshes, because the same list is placed for
        // each theme.
        const std::pair<const char*, Vector3> blocks[] = {
            {"wall_big_1.mesh", {10, 0, 20}},       {"wall_big_1_window.mesh", {20, 0, 20}},
            {"wall_big_1_column.mesh", {30, 0, 20}}, {"wall_big_fusion.mesh", {40, 0, 20}},
            {"wall_big_2.mesh", {50, 0, 20}},        {"cube_1.mesh", {80, 0, 10}},
            {"cube_2.mesh", {90, 0, 10}},            {"cube_3.mesh", {80, 0, 20}},
            {"ramp_1.mesh", {70, 0, 30}},            {"ramp_2_steep.mesh", {100, 0, 10}},
            {"box_1.mesh", {20, 0, 50}},             {"box_2.mesh", {30, 0, 50}},
            {"box_3.mesh", {20, 0, 60}},             {"obstacle_large_1.mesh", {60, 0, 50}},
            {"obstacle_medium_1.mesh", {90, 0, 60}}, {"wall_small_1.mesh", {40, 0, 60}},
            {"wall_small_1_corner.mesh", {50, 0, 60}}, {"obstacle_small_1.mesh", {100, 0, 50}}};
        for (const auto& [mesh, at] : blocks)
            Place(scene, d + mesh, at, 0, "Blocks");
        Player(scene, Vector3(65, 0, 40), 200, red, {{"holdmg1hand", 0}, {"run", 0.3f}});
        Player(scene, Vector3(75, 0, 65), 160, blue, {{"holdkatana", 0}});
        Place(scene, "jumppad_high.mesh", Vector3(10, 0, 30), 0, "Blocks");
        Place(scene, "player_spawn_red.mesh", Vector3(100, 0, 30), 0, "Blocks");
        // Every theme other than "desert" is saved under the jungle name, so a further theme would
        // need a name of its own to keep both pictures.
        Save(Render(Camera(scene, Vector3(60, 95, 150), Vector3(60, 0, 35), 50), 1600, 1000), 1600, 1000,
             theme.directory == "desert" ? "modelsheet_arena_desert.png" : "modelsheet_arena_jungle.png");
    }

    // Blocks: a row per theme and group.
    scene = engine.NewScene();
    float z = 0;
    for (const mediagen::ThemeDef& theme : mediagen::Themes())
    {
        float x = 0;
        for (const mediagen::BlockDef& d : mediagen::BlockTable())
        {
            if (!d.themed)
                continue;
            // Tested before placing, so a block may still start at 150. Blocks of width 2 advance
            // by 2 * 10 + 5 = 25 and sit at 0, 25 and so on up to 150, which makes seven in a row.
            if (x > 150)
            {
                x = 0;
                z -= 32;
            }
            Place(scene, theme.directory + "/" + d.mesh, Vector3(x, 0, z), 0, "Blocks");
            x += d.width * 10 + 5;
        }
        // Starts the next theme on a new row, even if the current one is not full.
        z -= 32;
    }
    Floor(scene, -40, -200, 240, 60);
    Save(Render(Camera(scene, Vector3(80, 95, 75), Vector3(80, 0, -55), 55), 1600, 1000), 1600, 1000,
         "modelsheet_blocks.png");

    // Markers, portals, items and flags.
    scene = engine.NewScene();
    float x = 0;
    for (const mediagen::BlockDef& d : mediagen::BlockTable())
    {
        // Themed blocks have their own sheet, and entries without a mesh are drawn as ground tiles
        // further down. Of the portals and exits one each is kept, told apart by the colour given
        // to it below.
        if (d.themed || d.mesh.empty() || (d.look == mediagen::BlockLook::Portal && d.name != "Red Portal") ||
            (d.look == mediagen::BlockLook::PortalExit && d.name != "Blue Portal Exit"))
            continue;
        Ogre::Entity* e = Place(scene, d.mesh, Vector3(x, 0, 0), 0, "Blocks");
        if (d.look == mediagen::BlockLook::Portal)
            Tint(e, red);
        if (d.look == mediagen::BlockLook::PortalExit)
            Tint(e, blue);
        // x ends up just past the last marker, and the extra pieces below are placed relative to
        // it.
        x += d.width * 10 + 3;
    }
    Place(scene, "player_spawn_red_vertical.mesh", Vector3(x, 0, 0), 0, "Blocks");
    Tint(Place(scene, "item_spawn.mesh", Vector3(x + 13, 0, 0), 0, "Blocks"), Ogre::ColourValue(1, 0.6f, 0));
    Place(scene, "shadow_spawn.mesh", Vector3(x + 26, 0, 0), 0, "Blocks");
    for (int k = 0; k < 4; ++k)
        Place(scene, "triangle-" + std::to_string(k) + ".mesh", Vector3(x + 70 + k * 13.0f, 5, 0), 0, "Blocks")
            ->setMaterialName("Tarn/OpaqueTextureTemplateMaterial", "Blocks");
    // Ground tiles the way the world makes them: a copy of a template with the theme's texture.
    int tile = 0;
    for (const mediagen::ThemeDef& theme : mediagen::Themes())
        for (const mediagen::BlockDef& d : mediagen::BlockTable())
        {
            // The counterpart of the loop above: here only the entries without a mesh are wanted.
            if (!d.mesh.empty())
                continue;
            const bool clear = d.flags & mediagen::Transparent;
            Ogre::MaterialPtr m = Ogre::MaterialManager::getSingleton()
                                      .getByName(clear ? "Tarn/TransparentTextureTemplateMaterial"
                                                       : "Tarn/OpaqueTextureTemplateMaterial")
                                      ->clone("Tile" + std::to_string(++entityCounter), true, "Blocks");
            SetMainTexture(m, theme.directory + "/" + d.texture);
            Ogre::ManualObject* q = scene->createManualObject();
            q->begin(m->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, "Blocks");
            const float w = d.width * 10.0f, h = d.height * 10.0f;
            // The same counter-clockwise order as in Floor(). Dividing by w and h stretches the
            // texture exactly once over the tile, whatever its size, so neither may be zero.
            for (const auto& [px, pz] : {std::pair<float, float>{0, 0}, {0, h}, {w, h}, {w, 0}})
            {
                q->position(px, 0, pz);
                q->normal(0, 1, 0);
                q->textureCoord(px / w, pz / h);
            }
            q->quad(0, 1, 2, 3);
            q->end();
            // Thirteen tiles to a row, with the count running on across themes: tile 14 lands at x
            // = 12, z = 42. The small height keeps the tiles above the floor, which lies at -0.05.
            const Vector3 at(float(tile % 13) * 12.0f, 0.05f, 20.0f + float(tile / 13) * 22.0f);
            scene->getRootSceneNode()->createChildSceneNode(at)->attachObject(q);
            ++tile;
        }
    Place(scene, "red_flag.mesh", Vector3(x + 40, 0, 0), 0, "General");
    Place(scene, "blue_flag.mesh", Vector3(x + 50, 0, 0), 0, "General");
    Floor(scene, -30, -60, 260, 120);
    Save(Render(Camera(scene, Vector3(100, 90, 125), Vector3(100, 0, 15), 60), 1600, 1000), 1600, 1000,
         "modelsheet_markers.png");

    // Items, weapons and projectiles close up, as they float over their spawners.
    scene = engine.NewScene();
    const char* items[] = {"health_pack_05.mesh", "health_pack_25.mesh", "health_pack_50.mesh", "health_megapack.mesh",
                           "armor_armor.mesh",   "armor_helmet.mesh",   "armor_shard.mesh",    "mysphere.mesh",
                           "rocket.mesh",        "shock_balls.mesh",    "mp5-right.mesh",      "mp5-left.mesh",
                           "shotgun.mesh",       "rocket_launcher.mesh", "shock_rifle.mesh",   "coktail_banana.mesh",
                           "coco_flash.mesh",    "katana.mesh",         "katana_sheath.mesh",  "helmet.mesh"};
    for (size_t i = 0; i < sizeof items / sizeof *items; ++i)
    {
        // Held as a std::string so that the comparisons below compare text and not pointers.
        const std::string name = items[i];
        // Ten to a row, 9 apart: item 12 stands at x = 2 * 9 - 40 = -22, z = -11.
        Ogre::Entity* e = Place(scene, name, Vector3(float(i % 10) * 9.0f - 40, 4, float(i / 10) * -11.0f), 35, "General");
        // The pitch is applied after the yaw from Place() and about the node's own X axis, so
        // these weapons tip relative to the direction they already face. The prefix test covers
        // both mp5 meshes.
        if (name.find("mp5") == 0 || name == "shotgun.mesh" || name == "rocket_launcher.mesh" || name == "shock_rifle.mesh")
            e->getParentSceneNode()->pitch(Ogre::Degree(-90));
        // Moves the node from height 4 down to -2.5, for this mesh only.
        if (name == "helmet.mesh")
            e->getParentSceneNode()->translate(0, -6.5f, 0);
    }
    // The table stores mesh names without the extension, so it is added here. Colours alternate to
    // show the tint on both teams' parts.
    for (size_t i = 0; i < mediagen::GibParts().size(); ++i)
        Tint(Place(scene, std::string(mediagen::GibParts()[i].mesh) + ".mesh",
                   Vector3(float(i) * 10.0f - 35, 0, -24), 0, "General"),
             i % 2 ? blue : red);
    Floor(scene, -80, -60, 80, 40);
    Save(Render(Camera(scene, Vector3(2, 26, 48), Vector3(2, 2, -6), 50), 1600, 1000), 1600, 1000,
         "modelsheet_items.png");
}

} // namespace
