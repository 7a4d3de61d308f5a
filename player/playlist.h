// Play list: entries, removal, folder entries, and what a tune start
// derives from an entry (file-name part, play time, "Now playing" text).
#pragma once

#include <cstdint>

#include "tune/id666.h"
#include "tune/id666_full.h"
#include "tune/play_time.h"
#include "tune/tune_files.h"

enum {
    PLAYLIST_MAX = 16384,          // entries, after folders are opened up
    PLAYLIST_NAME_POOL = 1 << 20,  // bytes for the paths found in folders
};

// Moves the play list into the player's own array, so folder entries can
// grow it in place.
void playlist_init();

// Seconds to play: the tag's length unless ignored or below 1, else the
// default; the extra time is added to either.
int64_t play_time_limit(const id666_tag *tag);
// The same for a tag length already in seconds.
int64_t play_time_limit_seconds(int64_t tag_seconds);

// The extended tag's text when it has one, else the header's.
const char *best_tag_text(const char *full, const char *header);

// Fills now_playing for the tag, or for the entry when the title is empty;
// with full, the best texts of the whole tag are shown.
void make_now_playing(const id666_tag *tag, const char *entry, const id666_full *full = nullptr);

// Removes the current entry; the following ones move down. Wraps the index
// to 0 when it falls off the end. Returns the number of entries left.
int playlist_remove_current();

// When the current entry is a folder, replaces it by its ".spc" files (any
// case, sorted by name, not recursive). -1 when it is not a folder, else
// the number of files put in its place (0 when it holds none or cannot be
// read).
int playlist_expand_current();

// Opens up every folder entry; empty or unreadable folders are reported
// like files that fail to open and removed. Leaves g_cur_entry at 0.
void playlist_expand_folders();

// Tune start up to the load: opens, reads the tag, computes the play time,
// builds now_playing and loads the tune, removing entries that fail. 1 when
// a tune is loaded at g_cur_entry, 0 when no entry is left, and also 0,
// without wrap_at_end, when the last entry failed: playing on from the
// first would play the list again.
int playlist_load_current(bool wrap_at_end = true);
