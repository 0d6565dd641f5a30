// MapEditor.cpp: preview block, selection boxes, block preview scene, and the editor actions with history.
#include "world/MapEditor.h"

#include "app/Game.h"
#include "gameplay/Block.h"
#include "presentation/Input.h"
#include "world/MaterialUtilities.h"
#include "world/World.h"

#include <OgreEntity.h>
#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreString.h>
#include <OgreSubEntity.h>

namespace
{
const char* const canPlaceName = "SelectionBoxCanPlace";
const char* const cannotPlaceName = "SelectionBoxCannotPlace";
const char* const previewSceneName = "PreviewBlock";
// Also the prefix of the tinted material copies, "PreviewBlock/0", "PreviewBlock/1" and so on, one
// for each sub-entity.
const char* const previewEntityName = "PreviewBlock";
// How far the selection box stands off the preview block's bounds, world units.
const float selectionMargin = 0.1f;

struct TINT
{
    const char* word;
    Ogre::ColourValue colour;
};
const TINT tints[] = {{"red", Ogre::ColourValue(1, 0, 0)},       {"blue", Ogre::ColourValue(0, 0, 1)},
                      {"green", Ogre::ColourValue(0, 1, 0)},     {"yellow", Ogre::ColourValue(1, 1, 0)},
                      {"orange", Ogre::ColourValue(1, 0.5f, 0)}, {"cyan", Ogre::ColourValue(0, 1, 1)},
                      {"purple", Ogre::ColourValue(0.8f, 0, 1)}};
}

CMapEditor::CMapEditor(CGame& game) : game(game)
{
}

// Only the start of the name counts, and the first matching entry of the table wins: "RedBrick" is
// tinted, "BrickRed" is not. The tinted flag tells a real match from the white fallback.
Ogre::ColourValue CMapEditor::PreviewTint(const std::string& typeName, bool* tinted)
{
    for (const TINT& tint : tints)
    {
        if (Ogre::StringUtil::startsWith(typeName, tint.word, true))
        {
            if (tinted)
                *tinted = true;
            return tint.colour;
        }
    }
    if (tinted)
        *tinted = false;
    return Ogre::ColourValue::White;
}

// The box is a unit cube from (0,0,0) to (1,1,1), so UpdateSelectionBox can fit it to any bounds
// by using their minimum as position and their size as scale. A cube centred on the origin would
// need a different position there.
Ogre::ManualObject* CMapEditor::CreateSelectionBox(Ogre::SceneManager* scene, const std::string& name,
                                                   const Ogre::ColourValue& colour)
{
    static const Ogre::Vector3 corners[8] = {Ogre::Vector3(0, 0, 0), Ogre::Vector3(1, 0, 0), Ogre::Vector3(1, 1, 0),
                                             Ogre::Vector3(0, 1, 0), Ogre::Vector3(0, 0, 1), Ogre::Vector3(1, 0, 1),
                                             Ogre::Vector3(1, 1, 1), Ogre::Vector3(0, 1, 1)};
    // Every face is wound counter-clockwise as seen from outside, which makes the outer side the
    // front. Keep that order when changing corners, or back-face culling would drop the wrong
    // sides.
    static const int faces[6][4] = {{3, 2, 1, 0}, {4, 5, 6, 7}, {2, 6, 5, 1}, {7, 3, 0, 4}, {0, 1, 5, 4}, {2, 3, 7, 6}};
    static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    Ogre::ManualObject* box = scene->createManualObject(name);
    // Each section starts with the eight corners in the box colour at the section's alpha.
    auto beginSection = [&](Ogre::RenderOperation::OperationType type, float alpha) {
        box->begin("Transparent", type);
        for (const Ogre::Vector3& corner : corners)
        {
            box->position(corner);
            box->colour(Ogre::ColourValue(colour.r, colour.g, colour.b, alpha));
        }
    };
    beginSection(Ogre::RenderOperation::OT_TRIANGLE_LIST, 0.25f);
    for (const auto& face : faces)
        box->quad(face[0], face[1], face[2], face[3]);
    box->end();
    // Indices restart with each section, so the edges use 0 to 7 again for this section's own copy
    // of the corners, now opaque.
    beginSection(Ogre::RenderOperation::OT_LINE_LIST, 1.0f);
    for (const auto& edge : edges)
    {
        box->index(edge[0]);
        box->index(edge[1]);
    }
    box->end();
    box->setCastShadows(false);
    // The same flag that UpdatePreviewBlock gives the preview entity, so a visibility mask treats
    // the box and the block alike.
    box->setVisibilityFlags(1);
    return box;
}

// Both boxes start hidden under the scene's root. That is also where DropPreviewBlock returns them
// after they have hung on a preview block's node.
void CMapEditor::CreateSelectionBoxes()
{
    Ogre::SceneManager* scene = game.sceneManager;
    if (!scene)
        return;
    Ogre::SceneNode* root = scene->getRootSceneNode();
    game.canPlaceBoxNode = root->createChildSceneNode(canPlaceName);
    game.canPlaceBoxNode->attachObject(CreateSelectionBox(scene, canPlaceName, Ogre::ColourValue(0, 1, 0)));
    game.canPlaceBoxNode->setVisible(false);
    game.cannotPlaceBoxNode = root->createChildSceneNode(cannotPlaceName);
    game.cannotPlaceBoxNode->attachObject(CreateSelectionBox(scene, cannotPlaceName, Ogre::ColourValue(1, 0, 0)));
    game.cannotPlaceBoxNode->setVisible(false);
}

void CMapEditor::SetSelectedBlockType(const std::string& name)
{
    game.selectedBlockType = name;
    UpdatePreviewBlock();
}

void CMapEditor::RotateEditorBlock()
{
    // The step may land on a rotation the type blocks; UpdatePreviewBlock then moves on to the
    // next allowed one through SkipBlockedRotations.
    game.editorRotation = (game.editorRotation + 1) % 4;
    UpdatePreviewBlock();
}

void CMapEditor::SkipBlockedRotations()
{
    if (game.selectedBlockType.empty())
        return;
    const BLOCK_TYPE type = CWorld::getSingleton().GetBlockType(game.selectedBlockType);
    // Four steps at most: if all four rotations are blocked, the loop ends where it began instead
    // of running forever. With 3 and 0 blocked, a start at 3 ends at 1.
    for (int i = 0; i < 4 && type.blockedRotations.count(game.editorRotation); ++i)
        game.editorRotation = (game.editorRotation + 1) % 4;
}

// Null when the input or the world does not exist yet, or when the ray gives no square; callers
// must test the result.
CSquare* CMapEditor::SquareUnderMouse() const
{
    CInput* input = CInput::getSingletonPtr();
    CWorld* world = CWorld::getSingletonPtr();
    return input && world ? world->GetSquareFromRay(input->GetMouseRay()) : nullptr;
}

void CMapEditor::PlaceBlockUnderMouse()
{
    if (CSquare* square = SquareUnderMouse())
        ApplyEditorAction(square, BLOCK_OPERATION::PLACED);
}

void CMapEditor::ApplyEditorAction(CSquare* square, int action)
{
    if (!square)
        return;
    history.ApplyEditorAction(square, action, game.selectedBlockType, game.editorRotation);
    if (game.previewBlock)
    {
        // The heights are read after the action, because placing or removing a block can change
        // the top of the stack the preview stands on. The box is then refreshed, since the same
        // block may no longer fit.
        const Ogre::Vector2 corner = square->GetPosition();
        game.previewBlock->SetPosition(Ogre::Vector3(corner.x, GetMaxLevelHeight(square->GetHeights()), corner.y));
        UpdateSelectionBox();
    }
}

void CMapEditor::DropPreviewBlock()
{
    for (Ogre::SceneNode* box : {game.canPlaceBoxNode, game.cannotPlaceBoxNode})
    {
        if (!box)
            continue;
        Ogre::SceneNode* parent = box->getParentSceneNode();
        // A box under any other node is first taken from its parent, as an Ogre node can have only
        // one parent. A box without a parent is simply added to the root.
        if (game.sceneManager && parent != game.sceneManager->getRootSceneNode())
        {
            if (parent)
                parent->removeChild(box);
            game.sceneManager->getRootSceneNode()->addChild(box);
        }
        box->setVisible(false, true);
    }
    // Must come after the loop, while the boxes no longer depend on the preview's node.
    game.previewBlock.reset();
}

// Rebuilds the preview from scratch after a change of type or rotation. The old one is dropped
// first, so an empty selection or a type without a mesh leaves no preview and no visible box.
void CMapEditor::UpdatePreviewBlock()
{
    DropPreviewBlock();
    if (game.selectedBlockType.empty())
        return;
    // Has to run before the block is created, which takes editorRotation as it stands.
    SkipBlockedRotations();
    const BLOCK_TYPE type = CWorld::getSingleton().GetBlockType(game.selectedBlockType);
    if (type.mesh.empty())
        return;
    // With no square under the mouse the block is created at the origin, and UpdateSelectionBox
    // returns early, leaving both boxes hidden.
    Ogre::Vector3 position = Ogre::Vector3::ZERO;
    if (CSquare* square = SquareUnderMouse())
    {
        const Ogre::Vector2 corner = square->GetPosition();
        position = Ogre::Vector3(corner.x, GetMaxLevelHeight(square->GetHeights()), corner.y);
    }
    game.previewBlock.reset(
        CreateBlockEntity(game.selectedBlockType, type, position, game.editorRotation, false, false, 0));
    if (Ogre::Entity* entity = game.previewBlock->GetOgreEntity())
        entity->setVisibilityFlags(1);
    UpdateSelectionBox();

    // The turning preview in the editor document's own scene.
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root || !root->hasSceneManager(previewSceneName) || !game.editorSpinNode ||
        game.editorSpinNode->numChildren() == 0)
        return;
    Ogre::SceneManager* preview = root->getSceneManager(previewSceneName);
    Ogre::SceneNode* child = static_cast<Ogre::SceneNode*>(game.editorSpinNode->getChild(0));
    child->detachAllObjects();
    // Entity names are unique within a scene manager, so the previous preview entity has to go
    // before one of the same name is created.
    if (preview->hasEntity(previewEntityName))
        preview->destroyEntity(previewEntityName);
    Ogre::Entity* entity = game.CreateBlockEntity(previewEntityName, type.mesh, preview);
    bool tinted = false;
    const Ogre::ColourValue tint = PreviewTint(game.selectedBlockType, &tinted);
    if (tinted)
    {
        // A tint changes materials: the preview tints its own copies, not those the world's blocks share.
        Ogre::MaterialManager& materials = Ogre::MaterialManager::getSingleton();
        for (unsigned i = 0; i < entity->getNumSubEntities(); ++i)
        {
            Ogre::SubEntity* sub = entity->getSubEntity(i);
            const std::string copy = std::string(previewEntityName) + "/" + std::to_string(i);
            // Material names are unique too: the copy left by an earlier tinted preview is removed
            // before clone takes its name.
            if (materials.resourceExists(copy))
                materials.remove(copy);
            sub->setMaterial(sub->getMaterial()->clone(copy));
        }
        CMaterialUtilities::SetEntityColour(entity, tint);
    }
    const Ogre::AxisAlignedBox& bounds = entity->getBoundingBox();
    const float size = bounds.getSize().length();
    child->attachObject(entity);
    // Moves the centre of the bounds onto the spin node's origin, so the block turns about its
    // middle and not about a corner.
    child->setPosition(-bounds.getCenter());
    if (size > 0)
        game.editorSpinNode->setScale(Ogre::Vector3::UNIT_SCALE / size);
}

// The square is returned even when no box can be shown, so a caller can use it without a preview.
// When there is no square, the boxes stay as they were.
CSquare* CMapEditor::UpdateSelectionBox()
{
    CSquare* square = SquareUnderMouse();
    if (!square || !game.canPlaceBoxNode || !game.cannotPlaceBoxNode)
        return square;
    // An empty selection counts as not fitting, and CanPlaceBlock is then not asked.
    const bool fits = !game.selectedBlockType.empty() &&
                      square->CanPlaceBlock(game.selectedBlockType, game.editorRotation);
    Ogre::SceneNode* chosen = fits ? game.canPlaceBoxNode : game.cannotPlaceBoxNode;
    Ogre::SceneNode* other = fits ? game.cannotPlaceBoxNode : game.canPlaceBoxNode;
    other->setVisible(false, true);
    Ogre::SceneNode* previewNode = game.previewBlock ? game.previewBlock->GetSceneNode() : nullptr;
    Ogre::Entity* entity = game.previewBlock ? game.previewBlock->GetOgreEntity() : nullptr;
    if (!previewNode || !entity)
        return square;
    Ogre::AxisAlignedBox box = entity->getBoundingBox();
    // Example: bounds from (0,0,0) to (2,1,2) give a box at (-0.1,-0.1,-0.1) with scale
    // (2.2,1.2,2.2). The margin keeps its faces from coinciding with those of the block.
    box.setExtents(box.getMinimum() - Ogre::Vector3(selectionMargin), box.getMaximum() + Ogre::Vector3(selectionMargin));
    chosen->setPosition(box.getMinimum());
    chosen->setScale(box.getSize());
    chosen->setVisible(true, true);
    // The bounds are in the entity's local space, so the box hangs under the preview's node and
    // follows its moves and turns. It is moved there only when it is not already a child.
    if (chosen->getParentSceneNode() != previewNode)
    {
        if (Ogre::SceneNode* parent = chosen->getParentSceneNode())
            parent->removeChild(chosen);
        previewNode->addChild(chosen);
    }
    return square;
}
