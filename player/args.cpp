/*
 * Holds the player's settings as globals and fills them from the command line. A single option
 * table ties each option's name to the address of the global it sets, its limits and its help
 * text, and both the parser and the usage printer read that table. Parsing stores option values
 * straight into the globals, then leaves the remaining arguments as the play list. Code that reads
 * a setting before parse_args or parse_player_args has run sees the default given here.
 */
#include "player/args.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "player/audio.h"
#include "player/frame_pacing.h"
#include "tune/fade.h"
#include "tune/options.h"
#include "tune/play_time.h"
#include "player/playback.h"
#include "spc/spc_tempo.h"

int g_cfg_nosound = 0;
int g_cfg_novideo = 0;
int g_cfg_update_in_callback = 0;
int g_cfg_autowritemask = 0;
int g_cfg_ignoretagtime = 0;
int g_cfg_nice = 0;
// Used for the default in the help text as well, so both follow DEFAULT_SONG_TIME.
int g_cfg_defaultsongtime = DEFAULT_SONG_TIME;
int g_cfg_extratime = 0;

// The defaults: AUDIO_RATE, 16-bit stereo, interpolation and echo off.
SpcConfig spc_config;
// spc_config is default-constructed and nothing here copies AUDIO_RATE into it. Changing the rate
// in one place only would let the emulation and the sound device disagree, so the build stops
// instead.
static_assert(AUDIO_RATE == 44100, "the player's rate is SpcConfig's default");

// Points into the argv given to parse_player_args and owns nothing, so that array must outlive
// every use of the play list. Null until a parse succeeds.
char **g_cfg_playlist = nullptr;
int g_cfg_num_files = 0;
int g_cur_entry = 0;

namespace {

// Plain text, tied to no key handling: a changed key has to be changed here by hand.
const char *const usage_tail =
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
    " , .        tempo 25 % slower or faster\n"
    " O          repeat the tune on or off\n"
    " 1-8        voice 0-7 on or off\n"
    " Shift+1-8  only that voice (again: all voices)\n"
    " 0          all voices on\n"
    " Tab        right-hand column: panels, voices, instruments, notes\n"
    " Up, Down   select an instrument (its bytes outlined on the map)\n"
    " E          write the instruments heard into <tune>-instruments/\n"
    " Q, Escape  quit\n"
    "A click on a voice's row in the pitch or volume panel turns it on or off.\n";

// Builds the table on the first call and hands out the same one afterwards. The entries hold
// addresses of globals, so the table can stay const while parsing writes through it.
const option_table &player_options()
{
    // A local static is initialized once, when first needed, so the table doesn't depend on the
    // order in which globals of other source files are set up.
    static const option_table table = [] {
        option_table t;
        t.program = "auralens";
        t.usage_head = "Usage: ./auralens [options] files...\n"
                       "\n"
                       "Valid options:\n";
        t.usage_tail = usage_tail;
        // Names can be abbreviated, so a new one may make a short form ambiguous: "no" already
        // begins nosound, novideo and no_fade. The ranges in the help and error texts are literals
        // beside constants such as MAX_FPS, MAX_SCALE and the SPC_TEMPO_ limits; change both
        // together. Only the default play time is formatted from its constant, giving 300.
        t.options = {
            opt_help(" -h, --help     Print help\n"),
            opt_flag("nosound", &g_cfg_nosound, " --nosound      Dont output sound\n"),
            opt_flag("novideo", &g_cfg_novideo, " --novideo      Dont open video window\n"),
            opt_flag("update_in_callback", &g_cfg_update_in_callback,
                     " --update_in_callback   Update spc sound buffer inside\n"
                     "                        sdl audio callback\n"),
            opt_flag("interpolation", &spc_config.interpolation,
                     " --interpolation  Use sound interpolatoin\n"),
            opt_flag("echo", &spc_config.echo, " --echo           Enable echo\n"),
            opt_flag("auto_write_mask", &g_cfg_autowritemask,
                     " --auto_write_mask   Write mask file automatically when a\n"
                     "                     tune ends due to playtime from tag or\n"
                     "                     default play time.\n"),
            opt_integer("default_time", &g_cfg_defaultsongtime, INT_MIN, INT_MAX,
                        " --default_time t    Set the default play time in seconds\n"
                        "                     for when there is not id666 tag. (default: " +
                            std::to_string(int(DEFAULT_SONG_TIME)) + "\n"),
            opt_flag("ignore_tag_time", &g_cfg_ignoretagtime,
                     " --ignore_tag_time   Ignore the time from the id666 tag and\n"
                     "                     use default time\n"),
            opt_integer("extra_time", &g_cfg_extratime, INT_MIN, INT_MAX,
                        " --extra_time t      Set the number of extra seconds to play (relative to\n"
                        "                     the tag time or default time).\n"),
            opt_flag("nice", &g_cfg_nice, " --nice              Try to use less cpu for graphics\n"),
            opt_flag("accurate", &spc_config.accurate,
                     " --accurate          Play as the hardware does: cycle-timed processor\n"
                     "                     and timers, the hardware DSP at 32 kHz resampled\n"
                     "                     to 44.1 kHz. --echo and --interpolation apply to\n"
                     "                     the default model only; with --accurate the tune's\n"
                     "                     own FLG/EON decide echo, and interpolation is\n"
                     "                     always the hardware's.\n"),
            opt_integer("fps", &g_cfg_fps, 0, MAX_FPS,
                        " --fps N             Draw at most N frames a second (1-1000; 0: as fast\n"
                        "                     as possible). Default with sound: 60, or the\n"
                        "                     display's refresh rate when lower; without sound\n"
                        "                     one batch is run per frame and frames are not\n"
                        "                     capped unless --fps is given.\n",
                        "a whole number from 0 to 1000"),
            opt_integer("scale", &g_cfg_scale, 1, MAX_SCALE,
                        " --scale N           Draw the window N times as large (1-4, default 1).\n",
                        "a whole number from 1 to 4"),
            opt_millis("fade", &g_cfg_fade_ms, FADE_MAX_SECONDS,
                       " --fade s            Fade out over s seconds after the play time\n"
                       "                     (default: the tag's fade, else none)\n",
                       "seconds, 0 to 3600"),
            opt_flag("no_fade", &g_cfg_no_fade,
                     " --no_fade           Stop at the play time without fading\n"),
            opt_flag("repeat", &g_cfg_repeat,
                     " --repeat            Play each tune on and on (O turns it off)\n"),
            opt_integer("tempo", &g_cfg_tempo, SPC_TEMPO_MIN, SPC_TEMPO_MAX,
                        " --tempo p           Tempo in percent, 25 to 200 in steps of 25:\n"
                        "                     the timers' rate, so pitch stays (default: 100)\n",
                        "percent, 25 to 200 in steps of 25", SPC_TEMPO_STEP),
        };
        return t;
    }();
    return table;
}

} // namespace

// The overload that takes the table does the printing; this one supplies the player's table.
void print_usage(FILE *out)
{
    print_usage(player_options(), out);
}

// Returns instead of exiting, so a caller can decide what a help request or a bad option leads to.
// On a status of 0 or more the play list and its count keep their previous values.
int parse_player_args(int argc, char **argv)
{
    int first = 0;
    // A negative status means go on, and first is then the index in argv of the first argument
    // that is no option.
    const int status = parse_options(player_options(), argc, argv, &first);
    if (status >= 0)
        return status;
    // For "auralens --echo a.spc b.spc", argc is 4 and first is 2, so the list starts at argv[2]
    // and holds 4 - 2 = 2 files. With no files the count is 0 and no entry may be read.
    g_cfg_playlist = argv + first;
    g_cfg_num_files = argc - first;
    return -1;
}

// Returns only when the player should go on; otherwise the process ends here with the parser's
// status.
void parse_args(int argc, char **argv)
{
    const int status = parse_player_args(argc, argv);
    if (status >= 0) {
        // Pushes out buffered usage text before exit begins running its handlers.
        fflush(stdout);
        exit(status);
    }
}
