// The launcher's dialog procedure driven without a display: what Start
// builds from the boxes and the list, and what the player makes of it.
#include <gtest/gtest.h>

#include <functional>
#include <getopt.h>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "player/args.h"
#include "player/playback.h"

namespace {

// Drives the real dialog procedure with messages and control setters, as a user's clicks and drops
// would, then looks at what build_player_params makes of the controls: a line of text to print and
// an argument vector to start the player with. Some tests pass that vector on to the player's own
// parser and read the result from its global settings. The Start tests put a recorder in
// dlg_start_hook, so no process runs. Settings, hooks, record and chosen are shared between tests,
// so each test that depends on one sets it first. Whoever opens a dialog destroys it.
typedef std::vector<std::string> strings;

// The init message comes before anything else, so tests see the dialog with its defaults filled
// in. EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
// value.
dlg_window *open_dialog()
{
    dlg_window *dlg = dlg_create(&dialog_1001, dlg_proc_1001);
    EXPECT_TRUE(dlg_send(dlg, DLG_MSG_INITDIALOG, 0, nullptr));
    return dlg;
}

// The drop lives on this stack frame, so it is valid just for the length of the call. released
// starts at 0, and the handler must set it to show that it has given the drop back.
void drop(dlg_window *dlg, const strings &paths)
{
    dlg_drop d;
    d.paths = paths;
    d.released = 0;
    EXPECT_TRUE(dlg_send(dlg, DLG_MSG_DROPFILES, 0, &d));
    EXPECT_TRUE(d.released);
}

// Sets the listed boxes to state, 1 for ticked and 0 for unticked; the other boxes keep what they
// had.
void tick(dlg_window *dlg, std::initializer_list<int> ids, int state)
{
    for (int id : ids)
        dlg_check_button(dlg, id, state);
}

// setup alters a freshly opened dialog. text and args are compared separately because they differ:
// text wraps paths in quotes without escaping any inside them, while args holds each path as it is
// and puts "--" before the first.
struct params_case {
    const char *name;
    std::function<void(dlg_window *)> setup;
    std::string text;
    strings args;
};

// In text each option after the first slot brings its own leading space, so the line starts with a
// space when Update in callback is off. In args the "--" appears when the list holds at least one
// path.
const params_case params_cases[] = {
    {"default boxes",
     [](dlg_window *d) { drop(d, {"/music/a.spc"}); },
     "--update_in_callback --echo --interpolation --accurate --default_time 300 --extra_time 0 "
     "\"/music/a.spc\"",
     {"--update_in_callback", "--echo", "--interpolation", "--accurate", "--default_time", "300",
      "--extra_time", "0", "--", "/music/a.spc"}},
    {"hardware timing unticked: the default model",
     [](dlg_window *d) {
         tick(d, {IDC_ACCURATE}, 0);
         drop(d, {"/music/a.spc"});
     },
     "--update_in_callback --echo --interpolation --default_time 300 --extra_time 0 "
     "\"/music/a.spc\"",
     {"--update_in_callback", "--echo", "--interpolation", "--default_time", "300",
      "--extra_time", "0", "--", "/music/a.spc"}},
    {"update in callback unticked, empty list",
     [](dlg_window *d) { tick(d, {IDC_UPDATE_IN_CALLBACK}, 0); },
     " --echo --interpolation --accurate --default_time 300 --extra_time 0",
     {"--echo", "--interpolation", "--accurate", "--default_time", "300", "--extra_time", "0"}},
    {"every box ticked",
     [](dlg_window *d) {
         // The order of the options is the builder's, not the order of ticking: --accurate, on
         // from the start, still follows --nice.
         tick(d, {IDC_NOSOUND, IDC_NOVIDEO, IDC_AUTO_WRITE_MASK, IDC_IGNORE_TAG_TIME, IDC_NICE},
              1);
         dlg_set_item_text(d, IDC_DEFAULT_TIME, "180");
         // A negative number stays a separate argument; getopt takes the argument after
         // --extra_time as its value even if it begins with a dash.
         dlg_set_item_text(d, IDC_EXTRA_TIME, "-10");
         drop(d, {"/m/x.spc"});
     },
     "--update_in_callback --echo --interpolation --nosound --novideo --auto_write_mask "
     "--ignore_tag_time --nice --accurate --default_time 180 --extra_time -10 \"/m/x.spc\"",
     {"--update_in_callback", "--echo", "--interpolation", "--nosound", "--novideo",
      "--auto_write_mask", "--ignore_tag_time", "--nice", "--accurate", "--default_time", "180",
      "--extra_time", "-10", "--", "/m/x.spc"}},
    {"no box ticked",
     [](dlg_window *d) {
         tick(d, {IDC_UPDATE_IN_CALLBACK, IDC_ECHO, IDC_INTERPOLATION, IDC_ACCURATE}, 0);
     },
     " --default_time 300 --extra_time 0",
     {"--default_time", "300", "--extra_time", "0"}},
    {"empty default time",
     [](dlg_window *d) { dlg_set_item_text(d, IDC_DEFAULT_TIME, ""); },
     "--update_in_callback --echo --interpolation --accurate --default_time  --extra_time 0",
     {"--update_in_callback", "--echo", "--interpolation", "--accurate", "--default_time", "",
      "--extra_time", "0"}},
    {"typed texts that look like options stay one argument",
     [](dlg_window *d) {
         // In text this reads like a time and a further option. In args it is one string, so the
         // parser sees it as the value of --default_time.
         dlg_set_item_text(d, IDC_DEFAULT_TIME, "90 --nosound");
         dlg_set_item_text(d, IDC_EXTRA_TIME, "--nice");
     },
     "--update_in_callback --echo --interpolation --accurate --default_time 90 --nosound "
     "--extra_time --nice",
     {"--update_in_callback", "--echo", "--interpolation", "--accurate", "--default_time", "90 --nosound",
      "--extra_time", "--nice"}},
    {"paths with spaces, quotes and leading dashes",
     [](dlg_window *d) { drop(d, {"/a b/c d.spc", "/x/say \"hi\".spc", "--nosound"}); },
     "--update_in_callback --echo --interpolation --accurate --default_time 300 --extra_time 0 "
     "\"--nosound\" \"/a b/c d.spc\" \"/x/say \"hi\".spc\"",
     {"--update_in_callback", "--echo", "--interpolation", "--accurate", "--default_time", "300",
      "--extra_time", "0", "--", "--nosound", "/a b/c d.spc", "/x/say \"hi\".spc"}},
    {"b.spc then a.spc are passed sorted",
     [](dlg_window *d) {
         // Two separate drops, so the sorting has to cover the whole list and not just the paths
         // within one drop.
         drop(d, {"/m/b.spc"});
         drop(d, {"/m/a.spc"});
     },
     "--update_in_callback --echo --interpolation --accurate --default_time 300 --extra_time 0 "
     "\"/m/a.spc\" \"/m/b.spc\"",
     {"--update_in_callback", "--echo", "--interpolation", "--accurate", "--default_time", "300",
      "--extra_time", "0", "--", "/m/a.spc", "/m/b.spc"}},
    {"a folder is passed as a file name",
     [](dlg_window *d) { drop(d, {"/music/Chrono Trigger"}); },
     "--update_in_callback --echo --interpolation --accurate --default_time 300 --extra_time 0 "
     "\"/music/Chrono Trigger\"",
     {"--update_in_callback", "--echo", "--interpolation", "--accurate", "--default_time", "300",
      "--extra_time", "0", "--", "/music/Chrono Trigger"}},
};

TEST(launcherParams, TextAndArgumentVector)
{
    for (const params_case &c : params_cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so that ticks and texts from one do not carry over to the
        // next.
        dlg_window *dlg = open_dialog();
        c.setup(dlg);
        player_params p = build_player_params(dlg);
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.args, c.args);
        dlg_destroy(dlg);
    }
}

// Runs the player's own option parser over an argument vector.
// The player's parse of the arguments: -1 when it goes on to play.
int parse_as_player(const strings &args)
{
    // Clears what an earlier parse may have set, so that a 1 found afterwards comes from this
    // vector. Repeat, tempo and fade are not reset here; a test that reads them must set them
    // first.
    g_cfg_nosound = g_cfg_novideo = g_cfg_update_in_callback = 0;
    g_cfg_autowritemask = g_cfg_ignoretagtime = g_cfg_nice = 0;
    g_cfg_defaultsongtime = DEFAULT_SONG_TIME;
    g_cfg_extratime = 0;
    spc_config.echo = spc_config.interpolation = 0;

    // Static, so that pointers into the arguments stay good after the return, as when playlist()
    // reads the file names. The next call overwrites them.
    static std::vector<std::string> storage;
    static std::vector<char *> argv;
    storage = args;
    // getopt skips the first entry as the program's name; without this one the first real option
    // would be lost.
    storage.insert(storage.begin(), "auralens");
    argv.clear();
    // Pointers are taken once storage has its final size, since the insert above may move the
    // strings. &s[0] is valid for an empty string too and points at its terminator.
    for (std::string &s : storage)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    // With glibc, 0 rather than 1 also resets the scanner's hidden state, which would otherwise
    // carry over from the previous vector.
    optind = 0;  // restart getopt from scratch
    return parse_player_args(int(storage.size()), argv.data());
}

// Copies the names into strings so that they compare by content, not by pointer. It shows the
// latest parse, so call it after parse_as_player.
strings playlist()
{
    return strings(g_cfg_playlist, g_cfg_playlist + g_cfg_num_files);
}

TEST(launcherParams, PlayerReadsTheVectorAsMeant)
{
    dlg_window *dlg = open_dialog();
    tick(dlg, {IDC_NOSOUND, IDC_NOVIDEO, IDC_AUTO_WRITE_MASK, IDC_IGNORE_TAG_TIME, IDC_NICE}, 1);
    dlg_set_item_text(dlg, IDC_DEFAULT_TIME, "180");
    dlg_set_item_text(dlg, IDC_EXTRA_TIME, "-10");
    drop(dlg, {"/m/b.spc", "/m/a.spc"});
    // -1 means the parser accepted everything; another value would be the player's exit code.
    EXPECT_EQ(parse_as_player(build_player_params(dlg).args), -1);
    EXPECT_EQ(g_cfg_update_in_callback, 1);
    EXPECT_EQ(spc_config.echo, 1);
    EXPECT_EQ(spc_config.interpolation, 1);
    EXPECT_EQ(g_cfg_nosound, 1);
    EXPECT_NE(g_cfg_novideo, 0);
    EXPECT_EQ(g_cfg_autowritemask, 1);
    EXPECT_EQ(g_cfg_ignoretagtime, 1);
    EXPECT_EQ(g_cfg_nice, 1);
    EXPECT_EQ(g_cfg_defaultsongtime, 180);
    EXPECT_EQ(g_cfg_extratime, -10);
    // The "--" ends the options and is not itself a file, and the sorted order survives the parse.
    EXPECT_EQ(playlist(), (strings{"/m/a.spc", "/m/b.spc"}));
    dlg_destroy(dlg);
}

TEST(launcherParams, NoPathOrTypedTextAddsOptions)
{
    dlg_window *dlg = open_dialog();
    tick(dlg, {IDC_UPDATE_IN_CALLBACK, IDC_ECHO, IDC_INTERPOLATION}, 0);
    dlg_set_item_text(dlg, IDC_DEFAULT_TIME, "");
    dlg_set_item_text(dlg, IDC_EXTRA_TIME, "--nice");
    // Two of these names look like options. They must reach the player behind the "--".
    drop(dlg, {"--nosound", "-x", "/a b/c.spc"});
    // The player refuses the empty time, and nothing typed or dropped has
    // become an option on the way.
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_as_player(build_player_params(dlg).args), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("invalid --default_time value ''"),
              std::string::npos);
    // parse_as_player set these to 0 before parsing, so a 1 here would mean that "--nosound" or
    // "--nice" had been read as an option.
    EXPECT_EQ(g_cfg_nosound, 0);
    EXPECT_EQ(g_cfg_nice, 0);
    EXPECT_EQ(g_cfg_update_in_callback, 0);
    dlg_set_item_text(dlg, IDC_DEFAULT_TIME, "300");
    dlg_set_item_text(dlg, IDC_EXTRA_TIME, "0");
    EXPECT_EQ(parse_as_player(build_player_params(dlg).args), -1);
    EXPECT_EQ(g_cfg_nosound, 0);
    EXPECT_EQ(g_cfg_nice, 0);
    // The sort puts the dashes first because '-' comes before '/' in ASCII.
    EXPECT_EQ(playlist(), (strings{"--nosound", "-x", "/a b/c.spc"}));
    dlg_destroy(dlg);
}

TEST(launcherDialog, StartsWithItsDefaults)
{
    dlg_window *dlg = open_dialog();
    // The expected strings of the other tests build on these defaults: a case that touches no box
    // gets exactly these four options.
    for (int id : {IDC_UPDATE_IN_CALLBACK, IDC_ECHO, IDC_INTERPOLATION, IDC_ACCURATE})
        EXPECT_EQ(dlg_is_button_checked(dlg, id), 1) << id;
    for (int id : {IDC_NOSOUND, IDC_NOVIDEO, IDC_AUTO_WRITE_MASK, IDC_IGNORE_TAG_TIME, IDC_NICE})
        EXPECT_EQ(dlg_is_button_checked(dlg, id), 0) << id;
    EXPECT_EQ(dlg_get_item_text(dlg, IDC_DEFAULT_TIME), "300");
    EXPECT_EQ(dlg_get_item_text(dlg, IDC_EXTRA_TIME), "0");
    EXPECT_EQ(dlg_list_count(dlg, IDC_FILES), 0);
    EXPECT_FALSE(dlg->ended);
    dlg_destroy(dlg);
}

// Hardware timing needs a row of its own: the Options box and the dialog
// grow by one row, Start moves down by it, and every other control stays.
TEST(launcherDialog, HardwareTimingRowMovesOnlyStart)
{
    // Position and size as they stand in the dialog template.
    struct place {
        int id, x, y, w, h;
    };
    const place places[] = {
        {IDC_START, 152, 216, 45, 15},          {IDC_FILES, 4, 12, 352, 152},
        {IDC_OPTIONS, 4, 160, 352, 52},         {IDC_NOSOUND, 12, 172, 48, 10},
        {IDC_NOVIDEO, 12, 184, 48, 10},         {IDC_UPDATE_IN_CALLBACK, 60, 172, 72, 10},
        {IDC_INTERPOLATION, 60, 184, 68, 10},   {IDC_ECHO, 136, 172, 72, 10},
        {IDC_AUTO_WRITE_MASK, 136, 184, 68, 10}, {IDC_DEFAULT_TIME_LABEL, 276, 172, 44, 10},
        {IDC_DEFAULT_TIME, 320, 172, 30, 12},   {IDC_IGNORE_TAG_TIME, 208, 172, 68, 10},
        {IDC_DROP_HINT, 4, 4, 88, 8},           {IDC_EXTRA_TIME_LABEL, 276, 184, 40, 8},
        {IDC_EXTRA_TIME, 320, 184, 30, 12},     {IDC_NICE, 208, 184, 64, 10},
        {IDC_ACCURATE, 12, 196, 72, 10},
    };
    // 17 entries. The number also splits the template: index 16 must be the hardware timing box,
    // and the controls added later start at index 17. Adding a line to places shifts both.
    const int old_count = int(sizeof places / sizeof places[0]);
    for (const place &p : places) {
        const dlg_control *c = nullptr;
        // Looked up by id, so the order of places need not match the template's.
        for (int i = 0; i < dialog_1001.count; i++)
            if (dialog_1001.controls[i].id == p.id)
                c = &dialog_1001.controls[i];
        // Stops the test before a missing control is read through a null pointer.
        ASSERT_NE(c, nullptr) << p.id;
        EXPECT_EQ(c->x, p.x) << p.id;
        EXPECT_EQ(c->y, p.y) << p.id;
        EXPECT_EQ(c->w, p.w) << p.id;
        EXPECT_EQ(c->h, p.h) << p.id;
    }
    EXPECT_EQ(dialog_1001.w, 362);
    // Start ends at 216 + 15 = 231, which leaves 3 units below it.
    EXPECT_EQ(dialog_1001.h, 234);
    const dlg_control &box = dialog_1001.controls[old_count - 1];
    EXPECT_STREQ(box.text, "Hardware timing");
    EXPECT_EQ(box.kind, DLG_CHECKBOX);
    // Inside the Options box, clear of the rows above.
    EXPECT_GE(box.y, 184 + 12);
    // The row ends at 196 + 10 = 206 and the Options box at 212. The row above ends at 184 + 12 =
    // 196, the height of its text fields, so the two touch without overlapping.
    EXPECT_LE(box.y + box.h, 160 + 52);
    // Tempo, fade and repeat in Hardware timing's row, Add files beside
    // Start: the ones added after it overlap nothing, and stay inside the
    // dialog.
    ASSERT_EQ(dialog_1001.count, old_count + 6);
    for (int i = old_count; i < dialog_1001.count; i++) {
        const dlg_control &n = dialog_1001.controls[i];
        SCOPED_TRACE(n.id);
        EXPECT_LE(n.x + n.w, dialog_1001.w);
        EXPECT_LE(n.y + n.h, dialog_1001.h);
        // Add files sits beside Start, below the Options box, so it is exempt from this bound.
        if (n.id != IDC_ADD_FILES) {
            EXPECT_LE(n.y + n.h, 160 + 52) << "inside the Options box";
        }
        // Runs over all controls, so the added ones are checked against each other as well as
        // against the older ones. The Options box is left out because it surrounds most of them.
        for (int j = 0; j < dialog_1001.count; j++) {
            const dlg_control &o = dialog_1001.controls[j];
            if (j == i || o.id == IDC_OPTIONS)
                continue;
            // Two rectangles are apart when one ends at or before the start of the other on either
            // axis. Shared edges pass: a control at x 84 may follow the hardware timing box, which
            // ends at 12 + 72 = 84.
            const bool apart = n.x + n.w <= o.x || o.x + o.w <= n.x || n.y + n.h <= o.y ||
                               o.y + o.h <= n.y;
            EXPECT_TRUE(apart) << "overlaps " << o.id;
        }
    }
}

// The new fields reach the player's command line, and the player reads
// them as meant; their defaults add nothing; what the player would refuse
// keeps the dialog open with the reason.
TEST(launcherParams, TempoFadeAndRepeatReachThePlayer)
{
    dlg_window *dlg = open_dialog();
    EXPECT_EQ(dlg_get_item_text(dlg, IDC_TEMPO), "100");
    EXPECT_EQ(dlg_get_item_text(dlg, IDC_FADE), "");
    EXPECT_EQ(dlg_is_button_checked(dlg, IDC_REPEAT), 0);
    // An empty string means that the player would accept all the boxes.
    EXPECT_EQ(time_boxes_problem(dlg), "");
    dlg_set_item_text(dlg, IDC_TEMPO, "150");
    dlg_set_item_text(dlg, IDC_FADE, "2.5");
    dlg_check_button(dlg, IDC_REPEAT, 1);
    drop(dlg, {"/m/a.spc"});
    const player_params p = build_player_params(dlg);
    EXPECT_EQ(p.text, "--update_in_callback --echo --interpolation --accurate --repeat "
                      "--default_time 300 --extra_time 0 --tempo 150 --fade 2.5 \"/m/a.spc\"");
    EXPECT_EQ(p.args, (strings{"--update_in_callback", "--echo", "--interpolation", "--accurate",
                               "--repeat", "--default_time", "300", "--extra_time", "0",
                               "--tempo", "150", "--fade", "2.5", "--", "/m/a.spc"}));
    // parse_as_player leaves these three alone, so they are set to their defaults here, and again
    // after the checks so that later tests do not inherit 150 and 2500.
    g_cfg_repeat = 0;
    g_cfg_tempo = 100;
    g_cfg_fade_ms = FADE_FROM_TAG;
    EXPECT_EQ(parse_as_player(p.args), -1);
    EXPECT_EQ(g_cfg_repeat, 1);
    EXPECT_EQ(g_cfg_tempo, 150);
    // The box holds seconds and the setting milliseconds: 2.5 becomes 2500.
    EXPECT_EQ(g_cfg_fade_ms, 2500);
    g_cfg_repeat = 0;
    g_cfg_tempo = 100;
    g_cfg_fade_ms = FADE_FROM_TAG;

    // says is just the start of the message: the box's name and the text typed. 110 is refused
    // although 150 passed above, so being between two good values is not enough.
    const struct {
        int id;
        const char *text, *says;
    } bad[] = {
        {IDC_TEMPO, "110", "Tempo: '110'"},
        {IDC_TEMPO, "", "Tempo: ''"},
        {IDC_TEMPO, "300", "Tempo: '300'"},
        {IDC_FADE, "x", "Fade: 'x'"},
        {IDC_FADE, "-1", "Fade: '-1'"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.text);
        // Both boxes go back to good values first, so that one box at a time is wrong and the
        // message has to name that one.
        dlg_set_item_text(dlg, IDC_TEMPO, "100");
        dlg_set_item_text(dlg, IDC_FADE, "");
        dlg_set_item_text(dlg, b.id, b.text);
        // rfind from position 0 can match at the very start or not at all, which makes this a test
        // for a prefix. The message is streamed to show the whole of it on failure.
        EXPECT_EQ(time_boxes_problem(dlg).rfind(b.says, 0), 0u) << time_boxes_problem(dlg);
    }
    dlg_destroy(dlg);
}

// Add files: what the chooser gives joins the sorted list as a drop would;
// a cancelled chooser adds nothing.
std::vector<std::string> chosen;
// Answers at once with the paths in chosen, without opening a window.
std::vector<std::string> answer_chooser(dlg_window *, const char *) { return chosen; }

TEST(launcherDialog, AddFilesTakesWhatTheChooserGives)
{
    dlg_window *dlg = open_dialog();
    // Put back at the end, or later tests would get the canned answer. The checks in between are
    // EXPECTs, which carry on after a failure, so the restoring line is still reached.
    const dlg_chooser saved = dlg_choose_hook;
    dlg_choose_hook = answer_chooser;
    drop(dlg, {"/m/c.spc"});
    chosen = {"/m/b.spc", "/m/a.spc"};
    EXPECT_EQ(dlg_send(dlg, DLG_MSG_COMMAND, IDC_ADD_FILES, nullptr), 1);
    // A cancelled chooser returns no paths; the list must still hold three entries afterwards.
    chosen = {};
    dlg_send(dlg, DLG_MSG_COMMAND, IDC_ADD_FILES, nullptr);
    strings listed;
    for (int i = 0; i < dlg_list_count(dlg, IDC_FILES); i++)
        listed.push_back(dlg_list_text(dlg, IDC_FILES, i));
    EXPECT_EQ(listed, (strings{"/m/a.spc", "/m/b.spc", "/m/c.spc"}));
    EXPECT_FALSE(dlg->ended);
    dlg_choose_hook = saved;
    dlg_destroy(dlg);
}

TEST(launcherDialog, DropsFillTheSortedList)
{
    dlg_window *dlg = open_dialog();
    // b.spc and B.spc compare equal and stay as they came. The second drop puts a.spc in front and
    // the other b.spc behind both equals, which gives a, b, B, b.
    drop(dlg, {"/m/b.spc", "", "/m/B.spc"});
    drop(dlg, {"/m/a.spc", "/m/b.spc"});
    // Case-blind order; equal entries keep the order they came in, and the
    // same path twice stays twice. The empty path was not added.
    strings listed;
    for (int i = 0; i < dlg_list_count(dlg, IDC_FILES); i++)
        listed.push_back(dlg_list_text(dlg, IDC_FILES, i));
    EXPECT_EQ(listed, (strings{"/m/a.spc", "/m/b.spc", "/m/B.spc", "/m/b.spc"}));
    dlg_destroy(dlg);
}

// What the recorder saw, and what it is to reply. A positive answer counts as a started process's
// id; a negative one is a failure, and then reason is handed back.
struct start_record {
    int calls = 0;
    std::string program;
    strings args;
    pid_t answer = 4242;
    std::string reason;
};
start_record record;

// Has the signature of dlg_spawn so that it fits the hook. It copies the program and arguments,
// because they need not outlive the call, and writes reason on failure only.
pid_t recording_starter(const char *program, const strings &args, std::string *reason)
{
    record.calls++;
    record.program = program;
    record.args = args;
    if (record.answer < 0)
        *reason = record.reason;
    return record.answer;
}

class launcherStart : public ::testing::Test {
protected:
    // A fresh record sets calls to 0 and answer to success; a test that wants a failure changes it
    // after this.
    void SetUp() override
    {
        record = start_record();
        dlg_start_hook = recording_starter;
    }
    // gtest runs this even when the test has failed, so the real starter is back for whatever runs
    // next.
    void TearDown() override { dlg_start_hook = dlg_spawn; }
};

TEST_F(launcherStart, StartEndsTheDialogAndStartsThePlayerOnce)
{
    dlg_window *dlg = open_dialog();
    drop(dlg, {"/m/a b.spc"});
    // Built before Start is pressed, from the same controls, to compare with what is printed and
    // what is started.
    player_params expected = build_player_params(dlg);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(dlg_send(dlg, DLG_MSG_COMMAND, IDC_START, nullptr));
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(out, expected.text + "\n");
    EXPECT_TRUE(dlg->ended);
    EXPECT_EQ(dlg->result, 0);
    EXPECT_EQ(record.calls, 1);
    std::string program = record.program;
    // For a shorter name size() - 8 would wrap round and substr would throw. Just the last eight
    // letters are compared, since a folder may stand before them.
    ASSERT_GE(program.size(), 8u);
    EXPECT_EQ(program.substr(program.size() - 8), "auralens");
    EXPECT_EQ(record.args, expected.args);
    dlg_destroy(dlg);
}

TEST_F(launcherStart, FailureToStartIsReportedAndEndsWithOne)
{
    // Set before Start is pressed; the recorder then returns -1 and passes the reason on.
    record.answer = -1;
    record.reason = "No such file or directory";
    dlg_window *dlg = open_dialog();

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    dlg_send(dlg, DLG_MSG_COMMAND, IDC_START, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    // Ends the capture and drops the printed command line; gtest allows one capture of a stream at
    // a time.
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(err, "auralens-launcher: cannot start auralens: No such file or directory\n");
    // A failed start closes the dialog as well; the result of 1 is what sets it apart from
    // success.
    EXPECT_TRUE(dlg->ended);
    EXPECT_EQ(dlg->result, 1);
    dlg_destroy(dlg);
}

TEST_F(launcherStart, TimeBoxesThePlayerWouldRefuseAreNamedInTheDialog)
{
    // Each case spoils one box and leaves the other good, and the whole message must match.
    // Exponent and hexadecimal forms are refused too, though -10 is accepted further down.
    struct Case {
        const char *default_time, *extra_time, *message;
    } cases[] = {
        {"abc", "0", "Default Time: 'abc' is not a whole number of seconds."},
        {"", "0", "Default Time: '' is not a whole number of seconds."},
        {"1e9", "0", "Default Time: '1e9' is not a whole number of seconds."},
        {"180", "5abc", "Extra Time: '5abc' is not a whole number of seconds."},
        {"180", "0x10", "Extra Time: '0x10' is not a whole number of seconds."},
    };
    for (const Case &c : cases) {
        dlg_window *dlg = open_dialog();
        drop(dlg, {"/m/a.spc"});
        dlg_set_item_text(dlg, IDC_DEFAULT_TIME, c.default_time);
        dlg_set_item_text(dlg, IDC_EXTRA_TIME, c.extra_time);
        testing::internal::CaptureStdout();
        // The message counts as handled even though the start was refused.
        EXPECT_TRUE(dlg_send(dlg, DLG_MSG_COMMAND, IDC_START, nullptr));
        // The command line is printed after the boxes pass, so nothing may appear here.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The dialog stays open for the fix, and nothing was started.
        EXPECT_EQ(dlg->message, c.message);
        EXPECT_FALSE(dlg->ended);
        EXPECT_EQ(record.calls, 0);
        // Fixed, Start starts the player.
        dlg_set_item_text(dlg, IDC_DEFAULT_TIME, "180");
        // The same dialog is used again, which shows that a refusal does not block a later Start.
        dlg_set_item_text(dlg, IDC_EXTRA_TIME, "-10");
        testing::internal::CaptureStdout();
        EXPECT_TRUE(dlg_send(dlg, DLG_MSG_COMMAND, IDC_START, nullptr));
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(dlg->ended);
        EXPECT_EQ(record.calls, 1);
        // SetUp runs once per test, not once per case. Without this reset the next case would find
        // calls at 1 where it expects 0.
        record = start_record();
        dlg_destroy(dlg);
    }
}

TEST_F(launcherStart, OtherMessagesStartNothing)
{
    dlg_window *dlg = open_dialog();
    // The second number travels in the pointer argument as a plain value; intptr_t widens it to
    // pointer size before the cast.
    EXPECT_TRUE(dlg_send(dlg, DLG_MSG_SIZE, 800, reinterpret_cast<void *>(intptr_t(600))));
    EXPECT_FALSE(dlg_send(dlg, DLG_MSG_COMMAND, 2, nullptr));
    // Ticking a box sends its id as a command as well; the procedure leaves it unhandled and the
    // dialog open.
    EXPECT_FALSE(dlg_send(dlg, DLG_MSG_COMMAND, IDC_NOSOUND, nullptr));
    EXPECT_FALSE(dlg->ended);

    EXPECT_TRUE(dlg_send(dlg, DLG_MSG_CLOSE, 0, nullptr));
    EXPECT_TRUE(dlg->ended);
    // Closing gives 0, the same as a successful start, so the call count is what shows that no
    // player was started.
    EXPECT_EQ(dlg->result, 0);
    EXPECT_EQ(record.calls, 0);
    dlg_destroy(dlg);
}

}  // namespace
