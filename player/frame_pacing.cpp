#include "player/frame_pacing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <thread>

#include "player/args.h"

int g_cfg_fps = -1;
int g_cfg_scale = 1;

namespace {

using Clock = std::chrono::steady_clock;

int cap = 0;
Clock::duration period{};
Clock::time_point next_frame{}, frame_start{};
bool started = false;

// The longest nap between two passes: with sound the pass tops the ring up
// (one batch is 10 ms of sound, the ring holds about 370 ms), so a nap far
// shorter than a batch keeps it full whatever the frame rate.
constexpr auto kLongestNap = std::chrono::milliseconds(4);

} // namespace

void frame_prepare_window()
{
    // SDL's software renderer straight into the window's own buffer: under
    // a software OpenGL a frame costs several times as much for the same
    // pixels. A setting already in the environment wins.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    if (g_cfg_scale <= 1)
        return;
    // The compatibility layer scales the window and maps the mouse back to
    // the 800 x 600 the player draws.
    const std::string s = std::to_string(g_cfg_scale);
    setenv("SDL12COMPAT_WINDOW_SCALING", s.c_str(), 1);
    // Whole pixels, sharp text.
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
}

int frame_display_refresh()
{
    // SDL 1.2 has no call for it; when the library underneath is SDL 2
    // (as with the compatibility layer), ask it. Nothing is loaded here:
    // only a library already in the process is looked at.
    struct DisplayMode {
        unsigned format;
        int w, h, refresh_rate;
        void *driverdata;
    };
    void *sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!sdl2)
        return 0;
    typedef int (*GetMode)(int, DisplayMode *);
    GetMode get = reinterpret_cast<GetMode>(dlsym(sdl2, "SDL_GetCurrentDisplayMode"));
    DisplayMode mode = {};
    const int hz = get && get(0, &mode) == 0 ? mode.refresh_rate : 0;
    dlclose(sdl2);
    return hz > 0 ? hz : 0;
}

void frame_pacing_start(int display_refresh_hz)
{
    if (g_cfg_fps >= 0) {
        cap = g_cfg_fps;
    } else if (g_cfg_nosound) {
        // Without sound a drawn frame is what moves the tune on by a batch.
        cap = 0;
    } else {
        cap = DEFAULT_FPS;
        if (display_refresh_hz > 0 && display_refresh_hz < cap)
            cap = display_refresh_hz;
    }
    if (cap > 0)
        period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / cap));
    started = false;
}

int frame_rate_cap()
{
    return cap;
}

bool frame_due()
{
    if (cap <= 0)
        return true;
    const Clock::time_point now = Clock::now();
    if (!started || now >= next_frame) {
        frame_start = now;
        return true;
    }
    const Clock::duration left = next_frame - now;
    std::this_thread::sleep_for(left < kLongestNap ? left : Clock::duration(kLongestNap));
    return false;
}

void frame_drawn()
{
    if (cap <= 0)
        return;
    if (!started || frame_start - next_frame > period) {
        // First frame, or begun more than a frame late: start the beat
        // again rather than draw a burst to catch up.
        next_frame = frame_start + period;
        started = true;
    } else {
        next_frame += period;
    }
}
