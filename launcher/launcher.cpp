// The launcher's dialog, its procedure and the player's command line.
#include "launcher/launcher.h"

#include <climits>
#include <cstdio>

#include "spc/spc_tempo.h"
#include "tune/fade.h"
#include "tune/option_check.h"

// Shows the dialog in which the user picks files and options, and starts the player with them.
// win_main registers a dialog class and runs the dialog; dlg_proc_1001 answers its messages and
// fills the list box from drops and the file chooser. Start leads to start_player, which checks
// the edit boxes with time_boxes_problem, collects the settings with build_player_params, ends the
// dialog and starts the program. The controls themselves hold the settings between messages.
const char *const LAUNCHER_CLASS = "test2Class";
const char *const PLAYER_PROGRAM = "auralens";

// Code finds controls by id, not by position in this table. The text of an edit box is its
// starting value; "100" for tempo and "" for fade are the values build_player_params leaves out.
// The Options box runs from 160 to 212 with rows at 172, 184 and 196, and the buttons at 216 end
// at 231 of the dialog's 234.
static const dlg_control controls_1001[] = {
    // The Options box grew one row for Hardware timing: Start sits one row
    // lower, in a dialog one row taller; nothing else moved.
    {IDC_START, DLG_PUSHBUTTON, "Start", 152, 216, 45, 15, DLG_TABSTOP},
    {IDC_FILES, DLG_LISTBOX, nullptr, 4, 12, 352, 152,
     DLG_SORT | DLG_NOTIFY | DLG_BORDER | DLG_VSCROLL | DLG_TABSTOP | DLG_ACCEPTFILES},
    {IDC_OPTIONS, DLG_GROUPBOX, "Options", 4, 160, 352, 52, 0},
    {IDC_NOSOUND, DLG_CHECKBOX, "No Sound", 12, 172, 48, 10, DLG_TABSTOP},
    {IDC_NOVIDEO, DLG_CHECKBOX, "No Video", 12, 184, 48, 10, DLG_TABSTOP},
    {IDC_UPDATE_IN_CALLBACK, DLG_CHECKBOX, "Update in Callback", 60, 172, 72, 10, DLG_TABSTOP},
    {IDC_INTERPOLATION, DLG_CHECKBOX, "Use Interpolation", 60, 184, 68, 10, DLG_TABSTOP},
    {IDC_ECHO, DLG_CHECKBOX, "Allow Echo Effect", 136, 172, 72, 10, DLG_TABSTOP},
    {IDC_AUTO_WRITE_MASK, DLG_CHECKBOX, "Auto Write Mask", 136, 184, 68, 10, DLG_TABSTOP},
    {IDC_DEFAULT_TIME_LABEL, DLG_STATIC, "Default Time:", 276, 172, 44, 10, 0},
    {IDC_DEFAULT_TIME, DLG_EDIT, "300", 320, 172, 30, 12, DLG_BORDER | DLG_AUTOHSCROLL | DLG_TABSTOP},
    {IDC_IGNORE_TAG_TIME, DLG_CHECKBOX, "Ignore Time Tag", 208, 172, 68, 10, DLG_TABSTOP},
    {IDC_DROP_HINT, DLG_STATIC, "Drag Files/Folders in there", 4, 4, 88, 8, 0},
    {IDC_EXTRA_TIME_LABEL, DLG_STATIC, "Extra Time :", 276, 184, 40, 8, 0},
    {IDC_EXTRA_TIME, DLG_EDIT, "0", 320, 184, 30, 12, DLG_BORDER | DLG_AUTOHSCROLL | DLG_TABSTOP},
    {IDC_NICE, DLG_CHECKBOX, "Nice", 208, 184, 64, 10, DLG_TABSTOP},
    {IDC_ACCURATE, DLG_CHECKBOX, "Hardware timing", 12, 196, 72, 10, DLG_TABSTOP},
    // Beside Hardware timing, in its row; the file chooser beside Start.
    {IDC_TEMPO_LABEL, DLG_STATIC, "Tempo %:", 136, 197, 32, 10, 0},
    {IDC_TEMPO, DLG_EDIT, "100", 170, 196, 26, 12, DLG_BORDER | DLG_AUTOHSCROLL | DLG_TABSTOP},
    {IDC_FADE_LABEL, DLG_STATIC, "Fade s:", 208, 197, 28, 10, 0},
    {IDC_FADE, DLG_EDIT, "", 238, 196, 30, 12, DLG_BORDER | DLG_AUTOHSCROLL | DLG_TABSTOP},
    {IDC_REPEAT, DLG_CHECKBOX, "Repeat", 276, 196, 40, 10, DLG_TABSTOP},
    {IDC_ADD_FILES, DLG_PUSHBUTTON, "Add files...", 204, 216, 50, 15, DLG_TABSTOP},
};

// The class named here has to be registered before the dialog is run, which win_main does.
const dlg_template dialog_1001 = {
    IDD_LAUNCHER, 6, 18, 362, 234,
    DLG_WS_VISIBLE | DLG_WS_CAPTION | DLG_WS_SYSMENU | DLG_WS_SIZEFRAME |
        DLG_WS_MINIMIZEBOX | DLG_WS_MAXIMIZEBOX | DLG_WS_MODALFRAME | DLG_WS_3DLOOK,
    LAUNCHER_CLASS, "Auralens Front End", "Sans", 8,
    controls_1001, int(sizeof controls_1001 / sizeof controls_1001[0]),
};

// A little access map: executed, written and read cells.
static const char *const icon_rows[] = {
    "kkkkkkkkkkkkkkkk",
    "krrrkgggkbbbkrrr",
    "krrrkgggkbbbkrrr",
    "krrrkgggkbbbkrrr",
    "kkkkkkkkkkkkkkkk",
    "kgggkdddkrrrkbbb",
    "kgggkdddkrrrkbbb",
    "kgggkdddkrrrkbbb",
    "kkkkkkkkkkkkkkkk",
    "kbbbkrrrkgggkddd",
    "kbbbkrrrkgggkddd",
    "kbbbkrrrkgggkddd",
    "kkkkkkkkkkkkkkkk",
    "krrrkbbbkdddkggg",
    "krrrkbbbkdddkggg",
    "krrrkbbbkdddkggg",
};

// Covers all the characters used in icon_rows, so the picture has no transparent pixels.
static const dlg_icon_colour icon_palette[] = {
    {'k', 0x101018}, {'d', 0x303040}, {'r', 0xe03030}, {'g', 0x30d040}, {'b', 0x3060f0},
};

// Width and height must match icon_rows, as they alone bound the drawing. The registered class
// points here, so this has to stay static.
const dlg_icon launcher_icon = {
    IDI_LAUNCHER, 16, 16, icon_rows, icon_palette,
    int(sizeof icon_palette / sizeof icon_palette[0]),
};

struct option_box {
    int id;
    const char *word;
};

// The order in which the player's options are written.
static const option_box option_boxes[] = {
    {IDC_UPDATE_IN_CALLBACK, "--update_in_callback"},
    {IDC_ECHO, "--echo"},
    {IDC_INTERPOLATION, "--interpolation"},
    {IDC_NOSOUND, "--nosound"},
    {IDC_NOVIDEO, "--novideo"},
    {IDC_AUTO_WRITE_MASK, "--auto_write_mask"},
    {IDC_IGNORE_TAG_TIME, "--ignore_tag_time"},
    {IDC_NICE, "--nice"},
    {IDC_ACCURATE, "--accurate"},
    {IDC_REPEAT, "--repeat"},
};

// Builds the command line in two forms: text, which start_player prints, and args, which the
// player gets. With the ticks set at start and no files, text is "--update_in_callback --echo
// --interpolation --accurate --default_time 300 --extra_time 0" and args has 8 elements. A value
// or path is an element of its own in args, so spaces need no quoting there.
player_params build_player_params(dlg_window *dlg)
{
    player_params p;
    for (const option_box &box : option_boxes) {
        if (!dlg_is_button_checked(dlg, box.id))
            continue;
        // --update_in_callback can only stand first, so it needs no space.
        if (box.id != IDC_UPDATE_IN_CALLBACK)
            p.text += ' ';
        p.text += box.word;
        p.args.push_back(box.word);
    }

    std::string default_time = dlg_get_item_text(dlg, IDC_DEFAULT_TIME);
    std::string extra_time = dlg_get_item_text(dlg, IDC_EXTRA_TIME);
    p.text += " --default_time " + default_time;
    p.text += " --extra_time " + extra_time;
    p.args.push_back("--default_time");
    p.args.push_back(default_time);
    p.args.push_back("--extra_time");
    p.args.push_back(extra_time);
    // Tempo and fade only when they differ from the player's own defaults
    // (100 %, the tag's fade).
    const std::string tempo = dlg_get_item_text(dlg, IDC_TEMPO);
    // Compared as text, not as a number: "0100" would be written out.
    if (tempo != "100") {
        p.text += " --tempo " + tempo;
        p.args.push_back("--tempo");
        p.args.push_back(tempo);
    }
    const std::string fade = dlg_get_item_text(dlg, IDC_FADE);
    // "0" is not empty, so it is passed on as a fade of its own; an empty box leaves the option
    // out.
    if (!fade.empty()) {
        p.text += " --fade " + fade;
        p.args.push_back("--fade");
        p.args.push_back(fade);
    }

    int count = dlg_list_count(dlg, IDC_FILES);
    // A path that begins with a dash must stay a file name.
    if (count > 0)
        p.args.push_back("--");
    for (int i = 0; i < count; i++) {
        std::string path = dlg_list_text(dlg, IDC_FILES, i);
        p.text += " \"" + path + "\"";
        p.args.push_back(path);
    }
    return p;
}

// Returns the first problem found, or an empty string when the boxes can be used. Besides the two
// times it checks tempo and fade. "abc" as extra time gives "Extra Time: 'abc' is not a whole
// number of seconds."
std::string time_boxes_problem(dlg_window *dlg)
{
    const struct {
        int id;
        const char *label;
    } boxes[] = {{IDC_DEFAULT_TIME, "Default Time"}, {IDC_EXTRA_TIME, "Extra Time"}};
    for (const auto &b : boxes) {
        const std::string text = dlg_get_item_text(dlg, b.id);
        int seconds = 0;
        if (!option_int(text.c_str(), INT_MIN, INT_MAX, &seconds))
            return std::string(b.label) + ": '" + text + "' is not a whole number of seconds.";
    }
    const std::string tempo = dlg_get_item_text(dlg, IDC_TEMPO);
    // Being in range is not enough: 110 lies between 25 and 200 but leaves 10 when divided by 25.
    int percent = 0;
    // The player's rule (the emulation is not linked in here for it).
    if (!option_int(tempo.c_str(), SPC_TEMPO_MIN, SPC_TEMPO_MAX, &percent) ||
        percent % SPC_TEMPO_STEP != 0)
        return "Tempo: '" + tempo + "' is not 25 to 200 % in steps of 25.";
    const std::string fade = dlg_get_item_text(dlg, IDC_FADE);
    double seconds = 0;
    if (!fade.empty() && !option_seconds(fade.c_str(), FADE_MAX_SECONDS, &seconds))
        return "Fade: '" + fade + "' is not a number of seconds (0 to 3600), or empty for the tag's.";
    return "";
}

static void start_player(dlg_window *dlg)
{
    // The player would refuse the times; the dialog stays open to fix them.
    const std::string problem = time_boxes_problem(dlg);
    if (!problem.empty()) {
        dlg_message_box(dlg, problem);
        return;
    }
    player_params p = build_player_params(dlg);
    printf("%s\n", p.text.c_str());
    // Flushed so that the line is out before the player starts.
    fflush(stdout);

    // Ends with 0 on the assumption that the start will succeed. The dialog remains valid until
    // this handler returns, so it can still serve as the owner below.
    dlg_end(dlg, 0);

    std::string reason;
    if (dlg_start_program(dlg, PLAYER_PROGRAM, p.args, &reason) < 0) {
        fprintf(stderr, "auralens-launcher: cannot start %s: %s\n", PLAYER_PROGRAM,
                reason.c_str());
        // Replaces the 0 set above, so win_main returns 1 when the player could not be started.
        dlg_end(dlg, 1);
    }
}

int dlg_proc_1001(dlg_window *dlg, int msg, long wparam, void *lparam)
{
    switch (msg) {
    case DLG_MSG_INITDIALOG:
        // The control table has no ticked state, so the boxes that start ticked are set here.
        dlg_check_button(dlg, IDC_UPDATE_IN_CALLBACK, 1);
        dlg_check_button(dlg, IDC_ECHO, 1);
        dlg_check_button(dlg, IDC_INTERPOLATION, 1);
        dlg_check_button(dlg, IDC_ACCURATE, 1);
        return 1;

    case DLG_MSG_DROPFILES: {
        dlg_drop *drop = static_cast<dlg_drop *>(lparam);
        int count = dlg_drop_count(drop);
        for (int i = 0; i < count; i++) {
            std::string path = dlg_drop_query(drop, i);
            if (!path.empty())
                dlg_list_add(dlg, IDC_FILES, path);
        }
        // Comes after the loop because a released drop yields empty paths.
        dlg_drop_finish(drop);
        return 1;
    }

    case DLG_MSG_COMMAND:
        if (wparam == IDC_ADD_FILES) {
            // As if dropped: the same list, sorted.
            for (const std::string &path : dlg_choose_files(dlg, "Add files"))
                if (!path.empty())
                    dlg_list_add(dlg, IDC_FILES, path);
            return 1;
        }
        // Returning 0 leaves any other button to the default processing.
        if (wparam != IDC_START)
            return 0;
        start_player(dlg);
        return 1;

    case DLG_MSG_CLOSE:
        dlg_end(dlg, 0);
        return 1;

    case DLG_MSG_SIZE:
        // The controls keep their places.
        return 1;
    }
    return 0;
}

// Returns 1 without a display, otherwise the dialog's result. The class can be registered once per
// process, so a second call returns 0 without showing the dialog.
int win_main(int *argc, char ***argv)
{
    if (!dlg_init_common_controls(argc, argv)) {
        fprintf(stderr, "auralens-launcher: cannot open the display\n");
        return 1;
    }

    dlg_class cls;
    // Starts from a copy of the standard class and replaces its name and icon.
    if (!dlg_get_class_info(DLG_STANDARD_CLASS, &cls))
        return 0;
    cls.name = LAUNCHER_CLASS;
    cls.icon = &launcher_icon;
    if (!dlg_register_class(&cls))
        return 0;

    return dlg_run_modal(&dialog_1001, dlg_proc_1001);
}
