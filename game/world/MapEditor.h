// MapEditor.h: the editor support of the game - block to place and its rotation, the preview block that
// follows the mouse, the green and red selection boxes, the turning block preview, undo and redo.
#pragma once

#include "world/EditorHistory.h"

#include <OgreColourValue.h>

#include <string>

class CGame;
class CSquare;

namespace Ogre
{
class ManualObject;
class SceneManager;
}

// Owned by CGame. Works on the game's editor members (selectedBlockType, editorRotation, previewBlock,
// canPlaceBoxNode, cannotPlaceBoxNode, editorSpinNode) and keeps the undo history; the world's placement
// rules decide what fits.
class CMapEditor
{
public:
    explicit CMapEditor(CGame& game);

    // Builds the two selection boxes in the game's scene; once, from the client's set-up.
    void CreateSelectionBoxes();
    void SetSelectedBlockType(const std::string& name);
    // Next quarter turn (3 goes to 0), then a new preview.
    void RotateEditorBlock();
    // Places the selected block at the square under the mouse.
    void PlaceBlockUnderMouse();
    // Action 1 places the selected block, 2 removes the top block; records what happened.
    void ApplyEditorAction(CSquare* square, int action);
    bool UndoBlockOperation() { return history.UndoBlockOperation(); }
    bool RedoBlockOperation() { return history.RedoBlockOperation(); }
    void UpdatePreviewBlock();
    // Drops the preview block and hides both selection boxes (entering PLAY). The boxes hang on the preview's
    // node while it exists, so they go back to the scene's root first: the preview's node dies with it.
    void DropPreviewBlock();
    // The square under the mouse with the box that says whether the selected block fits there.
    CSquare* UpdateSelectionBox();
    // Advances the rotation past the selected type's blocked rotations.
    void SkipBlockedRotations();

    CEditorHistory& GetHistory() { return history; }

    // The preview colour of a type by its name's colour word ("red", "blue", ... in any case); white otherwise.
    static Ogre::ColourValue PreviewTint(const std::string& typeName, bool* tinted = nullptr);

private:
    CSquare* SquareUnderMouse() const;
    Ogre::ManualObject* CreateSelectionBox(Ogre::SceneManager* scene, const std::string& name,
                                           const Ogre::ColourValue& colour);

    CGame& game;
    CEditorHistory history;
};
