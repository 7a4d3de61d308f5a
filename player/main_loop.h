// The player's main function body: tune starts, the main loop, mouse
// commands and quitting.
#pragma once

#include <SDL.h>

enum bar_command {
    CMD_NONE,
    CMD_QUIT,
    CMD_PAUSE,
    CMD_RESTART,
    CMD_PREV,
    CMD_NEXT,
    CMD_WRITE_MASK,
};

// How a tune was left.
enum tune_exit {
    TUNE_PLAYING = -1, // not left yet
    TUNE_ENDED,        // play time heard
    TUNE_RESTART,
    TUNE_PREV,
    TUNE_NEXT,
    TUNE_QUIT,
};

// Command under character column c of the command bar.
int bar_command(int column);
// Sound-RAM address whose map cell is at window (x, y), or -1 off the map.
int map_address_at(int x, int y);
// Handles one event; returns the tune_exit it causes, or TUNE_PLAYING.
int handle_event(const SDL_Event *ev);
// Writes the mask of the pages used so far.
void write_current_mask();

// From parse_args to the end; the process exit status.
int player_main(int argc, char **argv);
