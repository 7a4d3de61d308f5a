#include "player/args.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>

#include "player/audio.h"
#include "player/frame_pacing.h"
#include "tune/option_check.h"
#include "tune/play_time.h"
#include "player/playback.h"
#include "spc/spc_tempo.h"

int g_cfg_nosound = 0;
int g_cfg_novideo = 0;
int g_cfg_update_in_callback = 0;
int g_cfg_autowritemask = 0;
int g_cfg_ignoretagtime = 0;
int g_cfg_nice = 0;
int g_cfg_defaultsongtime = DEFAULT_SONG_TIME;
int g_cfg_extratime = 0;

// The defaults: AUDIO_RATE, 16-bit stereo, interpolation and echo off.
SpcConfig spc_config;
static_assert(AUDIO_RATE == 44100, "the player's rate is SpcConfig's default");

char **g_cfg_playlist = nullptr;
int g_cfg_num_files = 0;
int g_cur_entry = 0;

namespace {

enum {
    OPT_NOSOUND = 0x100,
    OPT_NOVIDEO,
    OPT_UPDATE_IN_CALLBACK,
    OPT_ECHO,
    OPT_INTERPOLATION,
    OPT_AUTO_WRITE_MASK,
    OPT_DEFAULT_TIME,
    OPT_IGNORE_TAG_TIME,
    OPT_EXTRA_TIME,
    OPT_NICE,
    OPT_HELP,
    OPT_ACCURATE,
    OPT_FPS,
    OPT_SCALE,
    OPT_FADE,
    OPT_NO_FADE,
    OPT_REPEAT,
    OPT_TEMPO,
};

const struct option long_options[] = {
    {"nosound", no_argument, nullptr, OPT_NOSOUND},
    {"novideo", no_argument, nullptr, OPT_NOVIDEO},
    {"update_in_callback", no_argument, nullptr, OPT_UPDATE_IN_CALLBACK},
    {"echo", no_argument, nullptr, OPT_ECHO},
    {"interpolation", no_argument, nullptr, OPT_INTERPOLATION},
    {"auto_write_mask", no_argument, nullptr, OPT_AUTO_WRITE_MASK},
    {"default_time", required_argument, nullptr, OPT_DEFAULT_TIME},
    {"ignore_tag_time", no_argument, nullptr, OPT_IGNORE_TAG_TIME},
    {"extra_time", required_argument, nullptr, OPT_EXTRA_TIME},
    {"nice", no_argument, nullptr, OPT_NICE},
    {"help", no_argument, nullptr, OPT_HELP},
    {"accurate", no_argument, nullptr, OPT_ACCURATE},
    {"fps", required_argument, nullptr, OPT_FPS},
    {"scale", required_argument, nullptr, OPT_SCALE},
    {"fade", required_argument, nullptr, OPT_FADE},
    {"no_fade", no_argument, nullptr, OPT_NO_FADE},
    {"repeat", no_argument, nullptr, OPT_REPEAT},
    {"tempo", required_argument, nullptr, OPT_TEMPO},
    {nullptr, 0, nullptr, 0},
};

// A whole number of seconds, or the run ends before anything is played.
bool time_option(const char *name, const char *text, int *out)
{
    if (option_int(text, INT_MIN, INT_MAX, out))
        return true;
    fprintf(stderr, "auralens: %s\n", invalid_value(name, text).c_str());
    return false;
}

} // namespace

void print_usage(FILE *out)
{
    fprintf(out,
            "Usage: ./auralens [options] files...\n"
            "\n"
            "Valid options:\n"
            " -h, --help     Print help\n"
            " --nosound      Dont output sound\n"
            " --novideo      Dont open video window\n"
            " --update_in_callback   Update spc sound buffer inside\n"
            "                        sdl audio callback\n"
            " --interpolation  Use sound interpolatoin\n"
            " --echo           Enable echo\n"
            " --auto_write_mask   Write mask file automatically when a\n"
            "                     tune ends due to playtime from tag or\n"
            "                     default play time.\n"
            " --default_time t    Set the default play time in seconds\n"
            "                     for when there is not id666 tag. (default: %d\n"
            " --ignore_tag_time   Ignore the time from the id666 tag and\n"
            "                     use default time\n"
            " --extra_time t      Set the number of extra seconds to play (relative to\n"
            "                     the tag time or default time).\n"
            " --nice              Try to use less cpu for graphics\n"
            " --accurate          Play as the hardware does: cycle-timed processor\n"
            "                     and timers, the hardware DSP at 32 kHz resampled\n"
            "                     to 44.1 kHz. --echo and --interpolation apply to\n"
            "                     the default model only; with --accurate the tune's\n"
            "                     own FLG/EON decide echo, and interpolation is\n"
            "                     always the hardware's.\n"
            " --fps N             Draw at most N frames a second (1-1000; 0: as fast\n"
            "                     as possible). Default with sound: 60, or the\n"
            "                     display's refresh rate when lower; without sound\n"
            "                     one batch is run per frame and frames are not\n"
            "                     capped unless --fps is given.\n"
            " --scale N           Draw the window N times as large (1-4, default 1).\n"
            " --fade s            Fade out over s seconds after the play time\n"
            "                     (default: the tag's fade, else none)\n"
            " --no_fade           Stop at the play time without fading\n"
            " --repeat            Play each tune on and on (O turns it off)\n"
            " --tempo p           Tempo in percent, 25 to 200 in steps of 25:\n"
            "                     the timers' rate, so pitch stays (default: 100)\n"
            "\n"
            "Keys:\n"
            " Space      pause or go on\n"
            " R          restart the tune\n"
            " N, Right   next tune\n"
            " P, Left    previous tune\n"
            " M          write the mask file\n"
            " S          save the window as a picture beside the tune (.png)\n"
            " L          lock or unlock the hex dump at the mouse position\n"
            " [ ]        5 seconds back or forward\n"
            " , .        tempo 25 %% slower or faster\n"
            " O          repeat the tune on or off\n"
            " 1-8        voice 0-7 on or off\n"
            " Shift+1-8  only that voice (again: all voices)\n"
            " 0          all voices on\n"
            " Tab        right-hand column: panels, voices, instruments, notes\n"
            " Up, Down   select an instrument (its bytes outlined on the map)\n"
            " E          write the instruments heard into <tune>-instruments/\n"
            " Q, Escape  quit\n"
            "A click on a voice's row in the pitch or volume panel turns it on or off.\n",
            int(DEFAULT_SONG_TIME));
}

int parse_player_args(int argc, char **argv)
{
    for (;;) {
        int index = -1;
        int c = getopt_long(argc, argv, "h", long_options, &index);
        if (c == -1)
            break;
        const char *name = index >= 0 ? long_options[index].name : "";
        switch (c) {
        case OPT_NOSOUND: g_cfg_nosound = 1; break;
        case OPT_NOVIDEO: g_cfg_novideo = 1; break;
        case OPT_UPDATE_IN_CALLBACK: g_cfg_update_in_callback = 1; break;
        case OPT_ECHO: spc_config.echo = 1; break;
        case OPT_INTERPOLATION: spc_config.interpolation = 1; break;
        case OPT_AUTO_WRITE_MASK: g_cfg_autowritemask = 1; break;
        case OPT_DEFAULT_TIME:
            if (!time_option(name, optarg, &g_cfg_defaultsongtime))
                return 1;
            break;
        case OPT_IGNORE_TAG_TIME: g_cfg_ignoretagtime = 1; break;
        case OPT_EXTRA_TIME:
            if (!time_option(name, optarg, &g_cfg_extratime))
                return 1;
            break;
        case OPT_NICE: g_cfg_nice = 1; break;
        case OPT_ACCURATE: spc_config.accurate = 1; break;
        case OPT_FPS: frame_option("fps", optarg, &g_cfg_fps); break;
        case OPT_SCALE: frame_option("scale", optarg, &g_cfg_scale); break;
        case OPT_FADE:
            if (!parse_fade_seconds(optarg, &g_cfg_fade_ms)) {
                fprintf(stderr, "auralens: %s (seconds, 0 to 3600)\n",
                        invalid_value("fade", optarg).c_str());
                return 1;
            }
            break;
        case OPT_NO_FADE: g_cfg_no_fade = 1; break;
        case OPT_REPEAT: g_cfg_repeat = 1; break;
        case OPT_TEMPO:
            if (!SPC_parse_tempo(optarg, &g_cfg_tempo)) {
                fprintf(stderr, "auralens: %s (percent, 25 to 200 in steps of 25)\n",
                        invalid_value("tempo", optarg).c_str());
                return 1;
            }
            break;
        case 'h':
        case OPT_HELP:
            print_usage(stdout);
            return 0;
        default:
            // getopt_long has already said what is wrong.
            print_usage(stderr);
            return 1;
        }
    }
    g_cfg_playlist = argv + optind;
    g_cfg_num_files = argc - optind;
    return -1;
}

void parse_args(int argc, char **argv)
{
    const int status = parse_player_args(argc, argv);
    if (status >= 0) {
        fflush(stdout);
        exit(status);
    }
}
