/*
 * Two stateless lookups from an SDL key symbol: one gives an action with its argument, the other a
 * note of the piano row. S, N, M and B have a meaning in both, so the order in which the caller
 * asks decides which one wins.
 */
#include "player/keys.h"

#include "player/main_loop.h"
#include "player/playback.h"

key_action key_action_for(SDLKey sym, SDLMod mod)
{
    if (sym >= SDLK_1 && sym <= SDLK_8) {
        // Relies on the digit symbols being consecutive: key 1 gives voice 0 and key 8 gives voice
        // 7. Shift alone turns the toggle into a solo; other modifiers are ignored.
        const int v = sym - SDLK_1;
        return {(mod & KMOD_SHIFT) ? KEY_SOLO_VOICE : KEY_TOGGLE_VOICE, v};
    }
    switch (sym) {
    case SDLK_0: return {KEY_ALL_VOICES, 0};
    case SDLK_SPACE: return {KEY_COMMAND, CMD_PAUSE};
    case SDLK_r: return {KEY_COMMAND, CMD_RESTART};
    case SDLK_n:
    case SDLK_RIGHT: return {KEY_COMMAND, CMD_NEXT};
    case SDLK_p:
    case SDLK_LEFT: return {KEY_COMMAND, CMD_PREV};
    case SDLK_m: return {KEY_COMMAND, CMD_WRITE_MASK};
    case SDLK_l: return {KEY_LOCK_DUMP, 0};
    case SDLK_s: return {KEY_SAVE_PICTURE, 0};
    case SDLK_LEFTBRACKET: return {KEY_SEEK, -SEEK_STEP_SECONDS};
    case SDLK_RIGHTBRACKET: return {KEY_SEEK, SEEK_STEP_SECONDS};
    case SDLK_COMMA: return {KEY_TEMPO, -1};
    case SDLK_PERIOD: return {KEY_TEMPO, 1};
    case SDLK_o: return {KEY_REPEAT, 0};
    case SDLK_TAB: return {KEY_CYCLE_VIEW, 0};
    case SDLK_UP: return {KEY_SELECT, -1};
    case SDLK_DOWN: return {KEY_SELECT, 1};
    case SDLK_e: return {KEY_WRITE_INSTRUMENTS, 0};
    case SDLK_HOME: return {KEY_SEEK_START, 0};
    case SDLK_a: return {KEY_MARK_A, 0};
    case SDLK_b: return {KEY_MARK_B, 0};
    case SDLK_q:
    case SDLK_ESCAPE: return {KEY_COMMAND, CMD_QUIT};
    default: return {KEY_NONE, 0};
    }
}

int piano_semitone(SDLKey sym)
{
    switch (sym) {
    case SDLK_z: return 0;
    case SDLK_s: return 1;
    case SDLK_x: return 2;
    case SDLK_d: return 3;
    case SDLK_c: return 4;
    case SDLK_v: return 5;
    case SDLK_g: return 6;
    case SDLK_b: return 7;
    case SDLK_h: return 8;
    case SDLK_n: return 9;
    case SDLK_j: return 10;
    case SDLK_m: return 11;
    // No note must be negative, because 0 is a real one, the C on Z.
    default: return -1;
    }
}
