// MapEditorTest.cpp: the game's editor support - rotations, preview tints, selection boxes, recorded actions.
#include "WorldTestSupport.h"

#include "app/Game.h"
#include "gameplay/Entity.h"
#include "presentation/Input.h"
#include "world/MapEditor.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreMesh.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>

#include <gtest/gtest.h>

namespace
{
// A game around the test world; the editor works on its members.
struct EditorWorld : WorldTest::World
{
    EditorWorld()
    {
        history.reset();  // the editor keeps its own
        game.reset(new CGame);
        game->sceneManager = Ogre::Root::getSingleton().getSceneManager("MainScene");
        game->world = boost::shared_ptr<CWorld>(world.get(), [](CWorld*) {});
        editor.reset(new CMapEditor(*game));
    }
    ~EditorWorld()
    {
        editor->DropPreviewBlock();
        for (Ogre::SceneNode* node : {game->canPlaceBoxNode, game->cannotPlaceBoxNode})
            if (node)
            {
                Ogre::SceneManager* scene = game->sceneManager;
                scene->destroyManualObject(node->getName());
                scene->destroySceneNode(node);
            }
        editor.reset();
        game->sceneManager = nullptr;
        game->world.reset();
        game.reset();
    }
    std::unique_ptr<CGame> game;
    std::unique_ptr<CMapEditor> editor;
};

// Catches a rotation that lands on a blocked one, or skips when nothing is blocked.
TEST(MapEditor, RotationSkipsBlockedRotations)
{
    EditorWorld w;
    w->CreateGrid(3, 3);
    w.editor->SetSelectedBlockType("Lamp");  // 90 and 180 blocked
    EXPECT_EQ(w.game->editorRotation, 0);
    w.editor->RotateEditorBlock();
    EXPECT_EQ(w.game->editorRotation, 3);
    w.editor->RotateEditorBlock();
    EXPECT_EQ(w.game->editorRotation, 0);
    w.editor->SetSelectedBlockType("Step");
    w.editor->RotateEditorBlock();
    EXPECT_EQ(w.game->editorRotation, 1);
    ASSERT_TRUE(w.game->previewBlock);
    w.editor->SetSelectedBlockType("Nothing Like It");
    EXPECT_FALSE(w.game->previewBlock);
}

// Catches colour words matched case-sensitively or anywhere in the name.
TEST(MapEditor, PreviewTintByName)
{
    const struct
    {
        const char* name;
        bool tinted;
        Ogre::ColourValue colour;
    } rows[] = {{"Red Portal", true, Ogre::ColourValue(1, 0, 0)},     {"BLUE Portal Exit", true, Ogre::ColourValue(0, 0, 1)},
                {"green", true, Ogre::ColourValue(0, 1, 0)},          {"Yellow Portal", true, Ogre::ColourValue(1, 1, 0)},
                {"orange Portal", true, Ogre::ColourValue(1, 0.5f, 0)}, {"Cyan Portal", true, Ogre::ColourValue(0, 1, 1)},
                {"Purple Portal", true, Ogre::ColourValue(0.8f, 0, 1)}, {"Portal Red", false, Ogre::ColourValue::White},
                {"Step", false, Ogre::ColourValue::White}};
    for (const auto& row : rows)
    {
        bool tinted = !row.tinted;
        EXPECT_EQ(CMapEditor::PreviewTint(row.name, &tinted), row.colour) << row.name;
        EXPECT_EQ(tinted, row.tinted) << row.name;
    }
}

// Catches selection boxes destroyed with the preview block they hang on, or actions recorded when refused.
TEST(MapEditor, ActionsMoveThePreviewAndSurviveItsRemoval)
{
    EditorWorld w;
    w->CreateGrid(3, 3);
    w.editor->CreateSelectionBoxes();
    ASSERT_NE(w.game->canPlaceBoxNode, nullptr);
    ASSERT_NE(w.game->cannotPlaceBoxNode, nullptr);
    w.editor->ApplyEditorAction(w.At(1, 1), BLOCK_OPERATION::PLACED);
    EXPECT_TRUE(w.editor->GetHistory().GetEntries().empty());

    w.editor->SetSelectedBlockType("Step");
    w.editor->ApplyEditorAction(w.At(2, 1), BLOCK_OPERATION::PLACED);
    EXPECT_EQ(w.Stack(2, 1), "Step");
    ASSERT_EQ(w.editor->GetHistory().GetEntries().size(), 1u);
    ASSERT_TRUE(w.game->previewBlock);
    EXPECT_EQ(w.game->previewBlock->GetSceneNode()->getPosition(), Ogre::Vector3(20, 1, 10));

    // Hang the boxes on the preview as the mouse would, then drop the preview.
    w.game->previewBlock->GetSceneNode()->addChild(w.game->canPlaceBoxNode->getParentSceneNode()->removeChild(
        w.game->canPlaceBoxNode));
    w.editor->DropPreviewBlock();
    EXPECT_FALSE(w.game->previewBlock);
    EXPECT_EQ(w.game->canPlaceBoxNode->getParentSceneNode(), w.game->sceneManager->getRootSceneNode());
    EXPECT_TRUE(w.game->sceneManager->hasManualObject("SelectionBoxCanPlace"));

    w.editor->ApplyEditorAction(w.At(2, 1), BLOCK_OPERATION::REMOVED);
    EXPECT_EQ(w.Stack(2, 1), "");
    EXPECT_TRUE(w.editor->UndoBlockOperation());
    EXPECT_EQ(w.Stack(2, 1), "Step");
    EXPECT_TRUE(w.editor->RedoBlockOperation());
    EXPECT_FALSE(w.editor->RedoBlockOperation());
}
}

namespace
{
// Catches the wrong box shown for a block that fits or not, or boxes changed while the mouse is off the grid.
TEST(MapEditor, SelectionBoxSaysWhetherTheBlockFits)
{
    EditorWorld w;
    w->CreateGrid(3, 3);
    w.editor->CreateSelectionBoxes();
    CInput input;
    Ogre::SceneManager* scene = w.game->sceneManager;
    Ogre::Camera* camera = scene->createCamera("EditorTestCamera");
    Ogre::SceneNode* eye = scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(15, 100, 15));
    eye->attachObject(camera);
    eye->pitch(Ogre::Degree(-90));  // straight down onto square (1, 1)
    w.game->camera = camera;

    w.editor->SetSelectedBlockType("Step");
    EXPECT_EQ(w.editor->UpdateSelectionBox(), w.At(1, 1));
    EXPECT_TRUE(w.game->canPlaceBoxNode->getAttachedObject(0)->isVisible());
    EXPECT_FALSE(w.game->cannotPlaceBoxNode->getAttachedObject(0)->isVisible());
    EXPECT_EQ(w.game->canPlaceBoxNode->getParentSceneNode(), w.game->previewBlock->GetSceneNode());

    ASSERT_TRUE(w.At(1, 1)->AddBlock("Wall", 0));
    w.editor->UpdateSelectionBox();
    EXPECT_FALSE(w.game->canPlaceBoxNode->getAttachedObject(0)->isVisible());
    EXPECT_TRUE(w.game->cannotPlaceBoxNode->getAttachedObject(0)->isVisible());

    eye->pitch(Ogre::Degree(180));  // looking up: the mouse is off the grid
    EXPECT_EQ(w.editor->UpdateSelectionBox(), nullptr);
    EXPECT_TRUE(w.game->cannotPlaceBoxNode->getAttachedObject(0)->isVisible());

    w.game->camera = nullptr;
    scene->destroySceneNode(eye);
    scene->destroyCamera(camera);
}
}

namespace
{
// Catches a preview tint that colours the material every block of the same mesh shares.
TEST(MapEditor, PreviewTintsItsOwnMaterialCopies)
{
    EditorWorld w;
    w->CreateGrid(3, 3);
    Ogre::SceneManager* preview = Ogre::Root::getSingleton().createSceneManager("DefaultSceneManager", "PreviewBlock");
    w.game->editorSpinNode = preview->getRootSceneNode()->createChildSceneNode();
    w.game->editorSpinNode->createChildSceneNode();
    for (const char* name : {"Red Portal", "Blue Portal", "Step"})
    {
        w.editor->SetSelectedBlockType(name);
        ASSERT_TRUE(preview->hasEntity("PreviewBlock")) << name;
        Ogre::Entity* entity = preview->getEntity("PreviewBlock");
        const std::string shared = entity->getMesh()->getSubMesh(0)->getMaterialName();
        const bool tinted = std::string(name) != "Step";
        EXPECT_EQ(entity->getSubEntity(0)->getMaterialName(), tinted ? "PreviewBlock/0" : shared) << name;
    }
    w.game->editorSpinNode = nullptr;
    Ogre::Root::getSingleton().destroySceneManager(preview);
}
}
