// Countdown for things that happen after, or every, so many seconds.
#pragma once

// Held by value in its owner. Arm with elapsed 0 and repeatsLeft 1 (one shot) or
// -1 (periodic); stop with repeatsLeft 0.
struct IntervalTimer
{
    float elapsed = 0.0f;      // seconds since the last firing
    float interval = 0.0f;     // the period, seconds
    int repeatsLeft = 0;       // 0 stopped, > 0 firings left, < 0 forever
    bool keepRemainder = false; // keep the surplus over the interval after firing

    IntervalTimer() = default;
    IntervalTimer(float interval, int repeats, bool keepRemainder, float elapsed = 0.0f)
        : elapsed(elapsed), interval(interval), repeatsLeft(repeats), keepRemainder(keepRemainder) {}

    // True when the timer fires during this call; fires at most once per call.
    bool Advance(float dt);
};
