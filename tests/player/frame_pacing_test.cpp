// The player's frame pacing: the options' ranges, which cap is in force,
// and that a paced frame never comes before its time.
#include <gtest/gtest.h>

#include <chrono>

#include "player/args.h"
#include "player/frame_pacing.h"

namespace {

TEST(FramePacing, CapInForce)
{
    const struct {
        int fps, nosound, refresh, cap;
        const char *why;
    } cases[] = {
        {-1, 0, 0, 60, "sound, display says nothing: 60"},
        {-1, 0, 60, 60, "sound, 60 Hz display"},
        {-1, 0, 50, 50, "sound, slower display: its refresh"},
        {-1, 0, 144, 60, "sound, faster display: still 60"},
        {-1, 1, 0, 0, "no sound: one batch per frame, uncapped"},
        {-1, 1, 50, 0, "no sound ignores the display"},
        {30, 1, 0, 30, "no sound with --fps"},
        {0, 0, 50, 0, "--fps 0: as fast as it can"},
        {1000, 0, 50, 1000, "--fps wins over the display"},
    };
    for (const auto &c : cases) {
        g_cfg_fps = c.fps;
        g_cfg_nosound = c.nosound;
        frame_pacing_start(c.refresh);
        EXPECT_EQ(frame_rate_cap(), c.cap) << c.why;
    }
    g_cfg_fps = -1;
    g_cfg_nosound = 0;
}

TEST(FramePacing, UncappedIsAlwaysDue)
{
    g_cfg_fps = 0;
    frame_pacing_start(0);
    for (int i = 0; i < 1000; i++) {
        ASSERT_TRUE(frame_due());
        frame_drawn();
    }
    g_cfg_fps = -1;
}

TEST(FramePacing, NoFrameBeforeItsTime)
{
    using Clock = std::chrono::steady_clock;
    g_cfg_fps = 200; // 5 ms a frame
    frame_pacing_start(0);
    ASSERT_TRUE(frame_due()) << "the first frame is due at once";
    const Clock::time_point first = Clock::now();
    frame_drawn();
    int passes = 0;
    for (int frame = 1; frame <= 20; frame++) {
        while (!frame_due())
            passes++;
        frame_drawn();
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - first).count();
    // Twenty frames at 200 a second cannot be drawn in less than 100 ms
    // (but for the clock's own granularity).
    EXPECT_GE(ms, 99.0);
    EXPECT_GT(passes, 0) << "frames were never held back";
    g_cfg_fps = -1;
}

} // namespace
