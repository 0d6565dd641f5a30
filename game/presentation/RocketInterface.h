// Host of the UI library's context, documents and the script interpreter.
#pragma once

#include <OgreSingleton.h>

#include <string>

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

    void ShowScoreBoard(bool show) { scoreBoardShown = show; }
    bool IsScoreBoardShown() const { return scoreBoardShown; }
    void UpdateScoreBoard(float dt);
    // Shows the progress document with the text and the bar at fraction x 100.
    void SetProgress(const std::string& text, float fraction);
    void CloseProgress();
    bool IsProgressShown() const { return progressShown; }
    float GetProgress() const { return progress; }
    void NotifyBotsChanged();
    void NotifyBlocksChanged();

private:
    int numWindows = 0;
    bool scoreBoardShown = false;
    bool progressShown = false;
    float progress = 0.0f;
    std::string progressText;
};
