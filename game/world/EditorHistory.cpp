// EditorHistory.cpp: the editor's undo and redo of placed and removed blocks.
#include "world/EditorHistory.h"

#include "world/Square.h"

// Keeps the editor's block operations in one list, with a cursor that parts what can be undone
// from what can be redone. ApplyEditorAction changes the square first and records only what
// succeeded; undo and redo move the cursor and replay the entry on its square.
template <> CEditorHistory* Ogre::Singleton<CEditorHistory>::msSingleton = nullptr;

void CEditorHistory::PushBlockOperation(const BLOCK_OPERATION& entry)
{
    undoHistory.erase(undoCursor, undoHistory.end());
    undoHistory.push_back(entry);
    while (static_cast<int>(undoHistory.size()) > maxUndo)
        undoHistory.pop_front();
    // The erase and pop_front may have invalidated the cursor, so it is set anew; at the end,
    // nothing is left to redo.
    undoCursor = undoHistory.end();
}

bool CEditorHistory::UndoBlockOperation()
{
    if (undoCursor == undoHistory.begin())
        return false;
    --undoCursor;
    // A copy: placing a fully covering block records the tiles it removes, which rewrites the list.
    const BLOCK_OPERATION entry = *undoCursor;
    // RemoveBlock is not told which block to take, so undo relies on running in strict reverse
    // order. The null argument asks for no record.
    if (entry.kind == BLOCK_OPERATION::PLACED)
        return entry.square->RemoveBlock(nullptr);
    return entry.square->AddBlock(entry.blockType, entry.rotation);
}

bool CEditorHistory::RedoBlockOperation()
{
    if (undoCursor == undoHistory.end())
        return false;
    const BLOCK_OPERATION entry = *undoCursor;
    // Stepping past the entry first keeps it in the list if AddBlock records removed tiles,
    // because a push erases from the cursor onwards.
    ++undoCursor;
    if (entry.kind == BLOCK_OPERATION::PLACED)
        return entry.square->AddBlock(entry.blockType, entry.rotation);
    return entry.square->RemoveBlock(nullptr);
}

void CEditorHistory::Clear()
{
    undoHistory.clear();
    undoCursor = undoHistory.end();
}

bool CEditorHistory::ApplyEditorAction(CSquare* square, int action, const std::string& blockType, int rotation)
{
    if (!square)
        return false;
    if (action == BLOCK_OPERATION::PLACED)
    {
        if (blockType.empty() || !square->AddBlock(blockType, rotation))
            return false;
        BLOCK_OPERATION entry;
        entry.square = square;
        entry.blockType = blockType;
        entry.rotation = rotation;
        entry.kind = BLOCK_OPERATION::PLACED;
        // Pushed after AddBlock, so tiles recorded during the placement lie before this entry and
        // undo reaches the block first.
        PushBlockOperation(entry);
        return true;
    }
    if (action == BLOCK_OPERATION::REMOVED)
    {
        BLOCK_OPERATION entry;
        if (!square->RemoveBlock(&entry))
            return false;
        PushBlockOperation(entry);
        return true;
    }
    return false;
}
