// IntervalTimer: firing rules, repeat counts and the kept remainder.
#include "app/IntervalTimer.h"

#include <gtest/gtest.h>

// Pins down when IntervalTimer fires. The constructor takes the interval, the repeat count,
// whether to keep the surplus and, optionally, time already elapsed; Advance adds a step and
// reports whether the timer fired. A count of 0 means stopped and -1 means no end.
TEST(IntervalTimer, StoppedTimerNeverFiresAndDoesNotAccumulate)
{
    IntervalTimer t(1.0f, 0, false);
    EXPECT_FALSE(t.Advance(5.0f));
    EXPECT_EQ(t.elapsed, 0.0f);
}

TEST(IntervalTimer, FiresOnlyWhenElapsedExceedsInterval)
{
    // Catches a >= test: the second half-second step reaches 1.0 but must not fire.
    IntervalTimer t(1.0f, -1, false);
    EXPECT_FALSE(t.Advance(0.5f));
    EXPECT_FALSE(t.Advance(0.5f));
    EXPECT_TRUE(t.Advance(0.5f));
    // The surplus is not kept here, so 1.5 goes back to 0 and not to 0.5.
    EXPECT_EQ(t.elapsed, 0.0f);
}

TEST(IntervalTimer, RepeatCounts)
{
    struct Case { int repeats; int expectedFirings; int countAfter; };
    // Every 0.2 step exceeds the 0.1 interval, so only the count limits the firings: 3 gives three
    // in ten steps and ends at 0, while -1 fires all ten times and stays -1.
    const Case cases[] = {{1, 1, 0}, {3, 3, 0}, {-1, 10, -1}};
    for (const Case& c : cases)
    {
        IntervalTimer t(0.1f, c.repeats, false);
        int firings = 0;
        for (int i = 0; i < 10; ++i)
            firings += t.Advance(0.2f) ? 1 : 0;
        EXPECT_EQ(firings, c.expectedFirings) << "repeats " << c.repeats;
        EXPECT_EQ(t.repeatsLeft, c.countAfter) << "repeats " << c.repeats;
    }
}

TEST(IntervalTimer, KeepRemainderCarriesTheSurplusOneFiringPerCall)
{
    IntervalTimer t(1.0f, -1, true);
    // 2.5 less one interval leaves 1.5, still over 1.0, so a step of zero fires again and leaves
    // 0.5, which does not.
    EXPECT_TRUE(t.Advance(2.5f));
    EXPECT_FLOAT_EQ(t.elapsed, 1.5f);
    EXPECT_TRUE(t.Advance(0.0f));
    EXPECT_FLOAT_EQ(t.elapsed, 0.5f);
    EXPECT_FALSE(t.Advance(0.0f));
}

TEST(IntervalTimer, CreatedElapsedFiresOnFirstAdvance)
{
    IntervalTimer t(1.0f, 1, false, 2.0f);
    EXPECT_TRUE(t.Advance(0.0f));
    EXPECT_FALSE(t.Advance(5.0f));   // one-shot stays stopped
}
