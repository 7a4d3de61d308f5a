// Voice mute and solo: which voices the player lets through to the output,
// the panel rows a click toggles, and how a muted row is drawn.
#pragma once

#include <SDL.h>
#include <cstdint>

// Mask after toggling voice v (0..7).
uint8_t voice_mask_toggle(uint8_t mask, int v);
// Mask after soloing voice v: only v, or all voices when v was already
// the only one heard.
uint8_t voice_mask_solo(uint8_t mask, int v);

// The voice whose row in the pitch or volume panel is at window (x, y),
// or -1.
int voice_row_at(int x, int y);

// The voices heard now, and a new mask handed to the synthesiser (under the
// audio lock when the emulation runs in the callback).
uint8_t voice_mask();
void set_voice_mask(uint8_t mask);

// Colour for voice v's row: c itself, or at half brightness when muted.
Uint32 voice_row_colour(SDL_Surface *s, int v, Uint32 c);
