// Host of the UI library's context, documents and the script interpreter.
#pragma once

#include <OgreSingleton.h>

#include "ZEL/Core/String.h"

#include <memory>
#include <string>

class CScoreBoard;
class CServersDataSource;

// Created by CGame at start-up after CUserInterface; inactive on the dedicated server.
class CRocketInterface : public Ogre::Singleton<CRocketInterface>
{
public:
    CRocketInterface();
    ~CRocketInterface();

    // True while an interface window is open (game input is suspended then).
    bool IsWindowOpen() const { return numWindows > 0; }
    void IncrementNumWindows() { ++numWindows; }
    void DecrementNumWindows() { --numWindows; }

    void ShowScoreBoard(bool show);
    bool IsScoreBoardShown() const { return scoreBoardShown; }
    void UpdateScoreBoard(float dt);
    CScoreBoard* GetScoreBoard() const { return scoreBoard.get(); }
    // Shows the progress document with the text and the bar at fraction x 100.
    void SetProgress(const std::string& text, float fraction);
    void CloseProgress();
    bool IsProgressShown() const { return progressShown; }
    float GetProgress() const { return progress; }
    void NotifyBotsChanged();
    void NotifyBlocksChanged();

    // Opens a document by name; none can be loaded until the documents exist, so null.
    void* ShowWindow(const std::string& name, bool modal = false);
    // Text made safe for a document: "&", "<" and ">" as entities, no entity escaped twice.
    static ZEL::Core::String RemoveCode(const ZEL::Core::String& text);
    // The text in a span of the colour (each component x 255, truncated).
    static ZEL::Core::String SetTextColor(const ZEL::Core::String& text, float r, float g, float b, float a);

    bool mouseOverMap = false;   // the pointer is over the editor's map, not a window

private:
    int numWindows = 0;
    bool scoreBoardShown = false;
    bool progressShown = false;
    float progress = 0.0f;
    std::string progressText;
    std::unique_ptr<CServersDataSource> serversDataSource;
    std::unique_ptr<CScoreBoard> scoreBoard;
};
