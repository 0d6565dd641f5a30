// The client's pace between frames: no faster than the display shows, rarely when nobody looks.
#include "app/Game.h"

#include "app/WindowSystem.h"
#include "presentation/Input.h"

#include <OgreRenderWindow.h>

#include <chrono>
#include <thread>

namespace
{
// Used when the display does not say its refresh rate.
const float kDefaultRefreshRate = 60.0f;
// Frames per second of a window that is hidden or has lost the focus; the physics steps of a
// frame (at most 8 of 15 ms) still cover the time between two.
const float kBackgroundFrameRate = 10.0f;
}

void CGame::WaitForNextFrame()
{
    using Clock = std::chrono::steady_clock;
    if (!renderWindow)
        return;
    if (refreshRate <= 0.0f)
    {
        refreshRate = windowSystem ? windowSystem->GetRefreshRate(*renderWindow) : 0.0f;
        if (refreshRate <= 0.0f)
            refreshRate = kDefaultRefreshRate;
    }
    // Synchronised buffer swaps already pace a real display; where the display gives none (a
    // virtual one) the same rate is kept here, so a menu never spins a core.
    const bool seen = renderWindow->isVisible() && (!input || !input->HasDevices() || input->HasFocus());
    const Clock::duration interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / (seen ? refreshRate : kBackgroundFrameRate)));
    const Clock::time_point now = Clock::now();
    if (nextFrameTime < now - interval || nextFrameTime > now + interval)
        nextFrameTime = now;   // the first frame, or a frame far behind: no catching up
    nextFrameTime += interval;
    std::this_thread::sleep_until(nextFrameTime);
}
