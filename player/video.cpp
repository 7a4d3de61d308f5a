/*
 * Brings up SDL, the window and the audio device, and paints the parts of the window that stay put
 * during a tune. init_sdl has to come first: it sets screen and, through map_colours, the pixel
 * values draw_tune_screen paints with. draw_tune_screen does not test screen, so it must not be
 * called in a run without a window.
 */
#include "player/video.h"

#include <cstdio>
#include <cstdlib>

#include "player/args.h"
#include "player/audio.h"
#include "player/font.h"
#include "player/frame_pacing.h"
#include "player/geometry.h"
#include "tune/memsurface.h"
#include "player/panel.h"
#include "player/player.h"

void map_colours(const SDL_PixelFormat *fmt)
{
    const SDL_PixelFormat *f = fmt;
    color_screen_black = SDL_MapRGB(f, 0, 0, 0);
    color_screen_white = SDL_MapRGB(f, 255, 255, 255);
    color_screen_yellow = SDL_MapRGB(f, 255, 255, 0);
    color_screen_cyan = SDL_MapRGB(f, 0, 255, 255);
    color_screen_magenta = SDL_MapRGB(f, 255, 0, 255);
    color_screen_gray = SDL_MapRGB(f, 127, 127, 127);
    color_screen_red = SDL_MapRGB(f, 255, 0, 0);
    // Twelve hues about 30 degrees apart round the colour wheel, from red by way of green and
    // blue.
    static const Uint8 wheel[12][3] = {
        {255, 0, 0}, {255, 127, 0}, {255, 255, 0}, {127, 255, 0},
        {0, 255, 0}, {0, 255, 127}, {0, 255, 255}, {0, 127, 255},
        {0, 0, 255}, {127, 0, 255}, {255, 0, 255}, {255, 0, 127},
    };
    for (int i = 0; i < 12; i++)
        colorscale[i] = SDL_MapRGB(f, wheel[i][0], wheel[i][1], wheel[i][2]);
}

static bool set(const char *name)
{
    const char *v = getenv(name);
    return v && *v;
}

bool has_display()
{
    return set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int init_sdl()
{
    if (!g_cfg_novideo)
        frame_prepare_window();
    // Audio is brought up on its own so that a missing sound driver cannot
    // take the window down with it.
    SDL_Init(g_cfg_novideo ? 0 : SDL_INIT_VIDEO);
    if (!g_cfg_nosound)
        SDL_InitSubSystem(SDL_INIT_AUDIO);

    if (!g_cfg_novideo) {
        // Without a display SDL would fall back to an off-screen driver and
        // the player would run unseen through the whole list.
        if (!has_display()) {
            printf("Failed to set video mode: no display (DISPLAY is not set)\n");
            return -1;
        }
        // Depth 0 takes the display's own depth, so the pixel format is known only now and the
        // colours are mapped after this call.
        screen = SDL_SetVideoMode(WINDOW_WIDTH, WINDOW_HEIGHT, 0, 0);
        if (!screen) {
            printf("Failed to set video mode: %s\n", SDL_GetError());
            return -1;
        }
        SDL_WM_SetCaption(WINDOW_CAPTION, nullptr);
        map_colours(screen->format);
    }

    if (g_cfg_nosound)
        return 0;
    // The window is already open here; a failure to open audio still becomes the result of the
    // whole start-up.
    return open_audio();
}

void draw_tune_screen()
{
    SDL_FillRect(screen, nullptr, 0);
    // Made once and kept for later tunes. The surface uses memsurface_data in place, without a
    // copy, so that memory must outlive it; the masks put red in the lowest byte and declare no
    // alpha.
    if (!memsurface)
        memsurface = SDL_CreateRGBSurfaceFrom(memsurface_data, MEMSURFACE_WIDTH,
                                              MEMSURFACE_HEIGHT, 32, MEMSURFACE_PITCH,
                                              0xFF, 0xFF00, 0xFF0000, 0);
    // The map blit covers all of this but a one-pixel border.
    SDL_Rect frame = {MAP_FRAME_X, MAP_FRAME_Y, MAP_FRAME_SIZE, MAP_FRAME_SIZE};
    SDL_FillRect(screen, &frame, color_screen_white);
    sdlfont_drawString(screen, MAP_LEFT, SPC_MEMORY_LABEL_Y, "spc memory:", color_screen_white);
    // draw_status_line_bar shares this row and clears only to the right of this text.
    sdlfont_drawString(screen, 0, screen->h - 9, COMMAND_BAR_TEXT, color_screen_yellow);
    draw_static_panel();
}
