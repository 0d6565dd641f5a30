// Countdown timer.
#include "app/IntervalTimer.h"

bool IntervalTimer::Advance(float dt)
{
    if (repeatsLeft == 0)
        return false;
    elapsed += dt;
    if (elapsed > interval)
    {
        // With interval 1 and elapsed 1.25, keeping the remainder starts the next period at 0.25.
        elapsed = keepRemainder ? elapsed - interval : 0.0f;
        if (repeatsLeft > 0)
            --repeatsLeft;
        return true;
    }
    return false;
}
