// The launcher: one dialog that collects files and player options and
// starts the player with them.
#pragma once

#include <string>
#include <vector>

#include "launcher/dlg.h"

enum {
    IDD_LAUNCHER = 1001,
    IDI_LAUNCHER = 8001,

    IDC_START = 1,
    IDC_FILES = 4001,
    IDC_OPTIONS = 4002,
    IDC_NOSOUND = 4004,
    IDC_NOVIDEO = 4005,
    IDC_UPDATE_IN_CALLBACK = 4006,
    IDC_INTERPOLATION = 4007,
    IDC_ECHO = 4008,
    IDC_AUTO_WRITE_MASK = 4009,
    IDC_DEFAULT_TIME_LABEL = 4010,
    IDC_DEFAULT_TIME = 4011,
    IDC_IGNORE_TAG_TIME = 4012,
    IDC_DROP_HINT = 4013,
    IDC_EXTRA_TIME_LABEL = 4014,
    IDC_EXTRA_TIME = 4015,
    IDC_NICE = 4016,
    IDC_ACCURATE = 4017,
    IDC_TEMPO_LABEL = 4018,
    IDC_TEMPO = 4019,
    IDC_FADE_LABEL = 4020,
    IDC_FADE = 4021,
    IDC_REPEAT = 4022,
    IDC_ADD_FILES = 4023,
};

extern const char *const LAUNCHER_CLASS;
extern const char *const PLAYER_PROGRAM;
extern const dlg_template dialog_1001;
extern const dlg_icon launcher_icon;

// What Start hands to the player: the command line as the user would type
// it, and the argument vector it stands for (without the program name).
struct player_params {
    std::string text;
    std::vector<std::string> args;
};

player_params build_player_params(dlg_window *dlg);
// What is wrong with the boxes for the player ("" when nothing): the times
// must hold whole numbers of seconds, the tempo a percent the player takes
// (25 to 200 in steps of 25), the fade seconds or nothing (the tag's fade).
std::string time_boxes_problem(dlg_window *dlg);

int dlg_proc_1001(dlg_window *dlg, int msg, long wparam, void *lparam);
int win_main(int *argc, char ***argv);
