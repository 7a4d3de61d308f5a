// Command-line configuration of the player.
#pragma once

#include "spc/spc.h"

extern int g_cfg_nosound;
extern int g_cfg_novideo;
extern int g_cfg_update_in_callback;
extern int g_cfg_autowritemask;
extern int g_cfg_ignoretagtime;
extern int g_cfg_nice;
extern int g_cfg_defaultsongtime;
extern int g_cfg_extratime;

extern SpcConfig spc_config;

extern char **g_cfg_playlist;
extern int g_cfg_num_files;
extern int g_cur_entry;

enum { DEFAULT_SONG_TIME = 300 };

// Parses options into the g_cfg_ values and leaves the rest as the play
// list. Prints the usage and exits 0 on -h/--help; exits 1 with a message
// for an unknown option, a missing argument, an ambiguous prefix or a
// time that is no whole number.
void parse_args(int argc, char **argv);
// The same without leaving: -1 to go on, else the exit status.
int parse_player_args(int argc, char **argv);
// The usage text, as printed by --help.
void print_usage(FILE *out);
