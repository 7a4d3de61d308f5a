// A small dialog layer: dialogs described by a control table, driven by a
// dialog procedure. The data of every control lives here, so a procedure can
// be driven without a display; dlg_gtk.cpp realises the same dialog as a
// GTK window and keeps the widgets and this data in step.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

enum dlg_kind {
    DLG_PUSHBUTTON,
    DLG_LISTBOX,
    DLG_GROUPBOX,
    DLG_CHECKBOX,  // ticks itself when clicked
    DLG_STATIC,
    DLG_EDIT,
};

// Control styles.
enum {
    DLG_SORT = 1 << 0,         // list box keeps its entries sorted
    DLG_NOTIFY = 1 << 1,
    DLG_BORDER = 1 << 2,
    DLG_VSCROLL = 1 << 3,
    DLG_TABSTOP = 1 << 4,
    DLG_AUTOHSCROLL = 1 << 5,
    DLG_ACCEPTFILES = 1 << 6,  // file drops land here
};

// Dialog window styles.
enum {
    DLG_WS_VISIBLE = 1 << 0,
    DLG_WS_CAPTION = 1 << 1,
    DLG_WS_SYSMENU = 1 << 2,
    DLG_WS_SIZEFRAME = 1 << 3,
    DLG_WS_MINIMIZEBOX = 1 << 4,
    DLG_WS_MAXIMIZEBOX = 1 << 5,
    DLG_WS_MODALFRAME = 1 << 6,
    DLG_WS_3DLOOK = 1 << 7,
};

// Positions and sizes are in dialog units: a quarter of the font's average
// character width across, an eighth of its height down.
struct dlg_control {
    int id;
    dlg_kind kind;
    const char *text;
    int x, y, w, h;
    unsigned style;
};

struct dlg_template {
    int id;
    int x, y, w, h;
    unsigned style;
    const char *class_name;
    const char *caption;
    const char *font;
    int point_size;
    const dlg_control *controls;
    int count;
};

// Messages to a dialog procedure.
enum dlg_msg {
    DLG_MSG_INITDIALOG,
    DLG_MSG_DROPFILES,  // lparam: dlg_drop *
    DLG_MSG_COMMAND,    // wparam: id of the push button
    DLG_MSG_CLOSE,      // the close box
    DLG_MSG_SIZE,       // wparam: width, lparam: height (as intptr_t), pixels
};

struct dlg_window;
struct dlg_native;

// Returns non-zero when it handled the message.
typedef int (*dlg_proc)(dlg_window *dlg, int msg, long wparam, void *lparam);

struct dlg_item {
    const dlg_control *control;
    std::string text;
    int checked;
    std::vector<std::string> entries;  // list box only
};

struct dlg_window {
    const dlg_template *tpl;
    dlg_proc proc;
    std::vector<dlg_item> items;
    int ended;
    int result;
    dlg_native *native;  // null when not realised
    std::string message; // the last message box's text
};

// The files of one drop, in the order the drop reported them.
struct dlg_drop {
    std::vector<std::string> paths;
    int released;
};

// Program starting, replaceable so a procedure can be checked without
// starting anything. Returns the child's pid, or -1 with *reason set.
typedef pid_t (*dlg_starter)(const char *program, const std::vector<std::string> &args,
                             std::string *reason);
extern dlg_starter dlg_start_hook;

// --- dialog data -----------------------------------------------------------

dlg_window *dlg_create(const dlg_template *tpl, dlg_proc proc);
void dlg_destroy(dlg_window *dlg);
dlg_item *dlg_find_item(dlg_window *dlg, int id);
// Hands a message to the procedure; what it leaves unhandled gets the
// default processing (an untaken drop is released).
int dlg_send(dlg_window *dlg, int msg, long wparam, void *lparam);
// Ends the modal run with this result; a later call replaces the result.
void dlg_end(dlg_window *dlg, int result);
// Tells the user something, in a message box over the dialog when it is
// realised (modal: it returns when the box is closed).
void dlg_message_box(dlg_window *dlg, const std::string &text);

void dlg_check_button(dlg_window *dlg, int id, int checked);
int dlg_is_button_checked(dlg_window *dlg, int id);
std::string dlg_get_item_text(dlg_window *dlg, int id);
void dlg_set_item_text(dlg_window *dlg, int id, const std::string &text);

// Adds an entry; a sorted list places it by case-blind comparison, after
// entries that compare equal. Returns its index, or -1 when id is no list.
int dlg_list_add(dlg_window *dlg, int id, const std::string &text);
int dlg_list_count(dlg_window *dlg, int id);
std::string dlg_list_text(dlg_window *dlg, int id, int index);

// --- drops -------------------------------------------------------------------

int dlg_drop_count(const dlg_drop *drop);
// The path of entry index, empty when out of range or released.
std::string dlg_drop_query(const dlg_drop *drop, int index);
void dlg_drop_finish(dlg_drop *drop);

// The local path a file: URI names. Accepts an empty host, "localhost" or
// this machine's name; fails on other URIs, bad escapes and %00.
int uri_to_local_path(const std::string &uri, std::string *path);
// A text/uri-list: one URI a line, '#' lines are comments. Keeps the local
// paths of the file: URIs in order and drops everything else.
std::vector<std::string> uri_list_to_paths(const char *data, size_t len);

// --- starting programs -----------------------------------------------------

// The folder of the running program, from /proc/self/exe; empty if unknown.
std::string dlg_own_folder();
// name inside folder when that is an executable file, else name itself
// (to be looked up on PATH).
std::string dlg_program_path(const std::string &folder, const char *name);
// Starts program with args (without argv[0]) directly, no shell: a
// program name without '/' is looked up on PATH.
pid_t dlg_spawn(const char *program, const std::vector<std::string> &args,
                std::string *reason);
// Starts a program by name the way the user would expect: from the
// launcher's own folder if it is there, else from PATH. Goes through
// dlg_start_hook.
pid_t dlg_start_program(dlg_window *owner, const char *name,
                        const std::vector<std::string> &args, std::string *reason);

// Asks the user for files to add (a file chooser that takes several);
// the paths chosen, none when cancelled. Goes through dlg_choose_hook, so
// that tests answer for the user.
typedef std::vector<std::string> (*dlg_chooser)(dlg_window *owner, const char *title);
extern dlg_chooser dlg_choose_hook;
std::vector<std::string> dlg_choose_files(dlg_window *owner, const char *title);

// Realisation hooks, called only for a realised dialog.
void dlg_native_item_changed(dlg_window *dlg, const dlg_item *item);
void dlg_native_list_inserted(dlg_window *dlg, const dlg_item *item, int index);
void dlg_native_ended(dlg_window *dlg);
void dlg_native_message_box(dlg_window *dlg, const std::string &text);
// The file chooser over a realised dialog (nothing chosen without one).
std::vector<std::string> dlg_native_choose_files(dlg_window *owner, const char *title);

// --- dialog units ------------------------------------------------------------

int dlg_units_to_px_x(int units, int base_x);
int dlg_units_to_px_y(int units, int base_y);
// A list box shows whole rows only: its height in pixels shrunk to its
// frame (top and bottom together) plus as many full rows as fit. Kept as
// it is when not even one row fits.
int dlg_list_whole_rows_height(int height, int frame, int row);

// --- realisation (dlg_gtk.cpp) ----------------------------------------------

// Opens the display; 0 when there is none.
int dlg_init_common_controls(int *argc, char ***argv);

struct dlg_icon_colour {
    char key;
    unsigned rgb;  // 0xRRGGBB
};

// A small picture: one character a pixel, looked up in the palette; a
// character not in it is transparent.
struct dlg_icon {
    int id;
    int width, height;
    const char *const *rows;
    const dlg_icon_colour *palette;
    int colours;
};

struct dlg_class {
    std::string name;
    const dlg_icon *icon;
};

// The standard dialog class, the base for registering one's own.
extern const char *const DLG_STANDARD_CLASS;
int dlg_get_class_info(const char *name, dlg_class *out);
// 0 if the name is empty or already registered.
int dlg_register_class(const dlg_class *cls);
// Shows the dialog, runs it until dlg_end and returns the result;
// -1 if its class is unknown or it cannot be shown.
int dlg_run_modal(const dlg_template *tpl, dlg_proc proc);
