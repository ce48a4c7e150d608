// Pacing one drawing pane to its maximum rate and counting its frames per second.
#include "core/framecounter.h"

#include <gtest/gtest.h>

#include "core/clock.h"
#include "support/manualtime.h"

TEST(FrameCounter, MaxFpsPacesFrames)
{
    struct Case {
        int maxFps;
        int expectedMax;
        int interval;
    };
    // Zero and negative limits both read back as 0 and leave the counter unpaced, while 2000 is
    // clamped to 1000. The interval is whole microseconds per frame: 1000000 / 60 gives 16666, the
    // fraction dropped.
    const Case cases[] = {{0, 0, 0}, {-5, 0, 0}, {60, 60, 16666}, {1000, 1000, 1000}, {2000, 1000, 1000}};
    qvtest::ManualTime time;
    for(const Case& c : cases) {
        SCOPED_TRACE(c.maxFps);
        FrameCounter counter;
        counter.setMaxFps(c.maxFps);
        EXPECT_EQ(counter.getMaxFps(), c.expectedMax);
        g_clock.update();
        counter.countFrame();
        if(c.interval == 0) {
            EXPECT_TRUE(counter.frameDue());
            EXPECT_EQ(counter.remainingMicros(), 0);
            continue;
        }
        EXPECT_EQ(counter.remainingMicros(), c.interval) << "the snapshot has not moved";
        EXPECT_FALSE(counter.frameDue());
        time.advanceMicros(c.interval - 1);
        g_clock.update();
        EXPECT_FALSE(counter.frameDue()) << "one microsecond early";
        EXPECT_EQ(counter.remainingMicros(), 1);
        // For the limit of 60 the frame is now 16665 + 501 = 17166 microseconds old, 500 past its
        // interval, yet frameDue() stays false until g_clock.update() takes a new snapshot.
        time.advanceMicros(501);
        EXPECT_FALSE(counter.frameDue()) << "time moves only with the snapshot";
        g_clock.update();
        EXPECT_TRUE(counter.frameDue());
        EXPECT_EQ(counter.remainingMicros(), -500);
    }
}

TEST(FrameCounter, UpdateReportsEachCompletedSecond)
{
    qvtest::ManualTime time;
    FrameCounter counter;
    for(int i = 0; i < 3; ++i)
        counter.countFrame();
    EXPECT_FALSE(counter.update());
    EXPECT_EQ(counter.getFps(), 0);
    // 999999 and then 1 more microsecond put the two checks on either side of the full second.
    time.advanceMicros(999999);
    g_clock.update();
    EXPECT_FALSE(counter.update()) << "one microsecond short of the second";
    time.advanceMicros(1);
    g_clock.update();
    EXPECT_TRUE(counter.update());
    EXPECT_EQ(counter.getFps(), 3);
    // The successful call above consumed the second, so asking again at the same snapshot reports
    // nothing new.
    EXPECT_FALSE(counter.update());
    time.nextFrame(1010);
    EXPECT_TRUE(counter.update());
    EXPECT_EQ(counter.getFps(), 0) << "a second without frames reports 0";
}
