// EditorHistory.h: the map editor's history of placed and removed blocks, with undo and redo.
#pragma once

#include <OgreSingleton.h>

#include <iterator>
#include <list>
#include <string>

class CSquare;

// One entry of the history.
struct BLOCK_OPERATION
{
    enum
    {
        PLACED = 1,
        REMOVED = 2
    };

    CSquare* square = nullptr;  // the square at which the block starts (its footprint origin)
    std::string blockType;
    int rotation = 0;
    int kind = 0;
};

// The undo history of the editor. CGame owns the one instance (a member); the world reaches it through
// getSingletonPtr to empty it whenever the squares it points at are replaced, and to record the tiles
// that a fully covering block removes.
class CEditorHistory : public Ogre::Singleton<CEditorHistory>
{
public:
    static const int maxUndo = 200;

    CEditorHistory() = default;

    // Discards what could be redone, appends the entry and keeps at most maxUndo entries.
    void PushBlockOperation(const BLOCK_OPERATION& entry);
    bool UndoBlockOperation();
    bool RedoBlockOperation();
    // Empties the history; the squares it pointed at are gone.
    void Clear();

    // Places (action 1) or removes (action 2) a block at the square and records it; false when refused.
    bool ApplyEditorAction(CSquare* square, int action, const std::string& blockType, int rotation);

    const std::list<BLOCK_OPERATION>& GetEntries() const { return undoHistory; }
    bool CanUndo() const { return undoCursor != undoHistory.begin(); }
    bool CanRedo() const { return undoCursor != undoHistory.end(); }
    // Entries an undo can still take back.
    int GetUndoDepth() const
    {
        return static_cast<int>(std::distance(undoHistory.begin(), std::list<BLOCK_OPERATION>::const_iterator(undoCursor)));
    }

private:
    std::list<BLOCK_OPERATION> undoHistory;  // oldest first
    std::list<BLOCK_OPERATION>::iterator undoCursor = undoHistory.end();  // next entry to redo
};
