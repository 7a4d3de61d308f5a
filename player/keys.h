// The keyboard: what each key does in the player.
#pragma once

#include <SDL.h>

enum key_action_kind {
    KEY_NONE,
    KEY_COMMAND,      // arg: a command-bar command (CMD_QUIT ... CMD_WRITE_MASK)
    KEY_TOGGLE_VOICE, // arg: voice
    KEY_SOLO_VOICE,   // arg: voice
    KEY_ALL_VOICES,
    KEY_LOCK_DUMP,    // lock or unlock the hex dump at the mouse address
    KEY_SAVE_PICTURE, // the window as <tune>.png
    KEY_SEEK,         // arg: seconds to jump, back when negative
    KEY_TEMPO,        // arg: +1 faster, -1 slower, one step
    KEY_REPEAT,       // repeat of the current tune on or off
    KEY_CYCLE_VIEW,   // the right-hand column's next view
    KEY_SELECT,       // arg: -1 up, +1 down in the column's list
    KEY_WRITE_INSTRUMENTS, // the instruments heard into <tune>-instruments/
    KEY_SEEK_START,   // back to the tune's start
    KEY_MARK_A,       // the A-B loop's start at the heard position
    KEY_MARK_B,       // its end, which starts the loop; again: the loop off
};

struct key_action {
    int kind;
    int arg;
};

key_action key_action_for(SDLKey sym, SDLMod mod);

// The instruments view's piano row: Z X C V B N M play C to B, S D G H J
// the sharps between them; the semitone above C, or -1 for another key.
int piano_semitone(SDLKey sym);
