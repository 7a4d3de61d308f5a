/*
 * Keeps voice muting as a byte with bit v set while voice v is heard. The toggle and solo
 * functions only compute a mask; set_voice_mask applies it.
 */
#include "player/voices.h"

#include "dsp/sound.h"
#include "player/args.h"
#include "player/audio.h"
#include "player/geometry.h"

uint8_t voice_mask_toggle(uint8_t mask, int v)
{
    // Toggling voice 2 turns $FF into $FB.
    return uint8_t(mask ^ (1u << v));
}

uint8_t voice_mask_solo(uint8_t mask, int v)
{
    const uint8_t only = uint8_t(1u << v);
    return mask == only ? 0xFF : only;
}

int voice_row_at(int x, int y)
{
    if (x < PANEL_X)
        return -1;
    // Pitch rows are 8 pixels high, volume rows 10.
    if (y >= PITCH_Y && y < PITCH_Y + 8 * 8)
        return (y - PITCH_Y) / 8;
    if (y >= VOLUME_Y && y < VOLUME_Y + 8 * 10)
        return (y - VOLUME_Y) / 10;
    return -1;
}

uint8_t voice_mask()
{
    return KelVoiceOutputMask;
}

void set_voice_mask(uint8_t mask)
{
    audio_lock_guard lock(g_cfg_update_in_callback);
    KelSetVoiceOutputMask(mask);
}

Uint32 voice_row_colour(SDL_Surface *s, int v, Uint32 c)
{
    if ((KelVoiceOutputMask >> v) & 1)
        return c;
    Uint8 r, g, b;
    SDL_GetRGB(c, s->format, &r, &g, &b);
    return SDL_MapRGB(s->format, r / 2, g / 2, b / 2);
}
