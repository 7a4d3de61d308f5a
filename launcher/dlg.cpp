// Dialog data, drops, file URIs and program starting: everything of the
// dialog layer that needs no display.
#include "launcher/dlg.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

// Keeps dialogs as plain data and works without a display: the dlg_native functions are told of
// changes only while a dialog has a native window. Items are found by id on each call, and
// messages go through dlg_send to the dialog's procedure. The rest turns dropped URI lists into
// local paths, starts programs and converts dialog units to pixels. File choosing and program
// starting go through two replaceable hooks.
extern char **environ;

dlg_starter dlg_start_hook = dlg_spawn;
dlg_chooser dlg_choose_hook = dlg_native_choose_files;

std::vector<std::string> dlg_choose_files(dlg_window *owner, const char *title)
{
    return dlg_choose_hook(owner, title);
}

dlg_window *dlg_create(const dlg_template *tpl, dlg_proc proc)
{
    dlg_window *dlg = new dlg_window();
    dlg->tpl = tpl;
    dlg->proc = proc;
    dlg->ended = 0;
    dlg->result = 0;
    dlg->native = nullptr;
    for (int i = 0; i < tpl->count; i++) {
        dlg_item item;
        // The item points into the template, which must therefore outlive the dialog.
        item.control = &tpl->controls[i];
        item.text = tpl->controls[i].text ? tpl->controls[i].text : "";
        item.checked = 0;
        dlg->items.push_back(item);
    }
    return dlg;
}

void dlg_destroy(dlg_window *dlg)
{
    delete dlg;
}

// Returns the first item with this id, or null. The pointer leads into dlg->items and holds only
// while that vector is not resized.
dlg_item *dlg_find_item(dlg_window *dlg, int id)
{
    for (dlg_item &item : dlg->items)
        if (item.control->id == id)
            return &item;
    return nullptr;
}

// Returns the procedure's answer, or 0 without one. A procedure that answers nonzero to a drop
// takes over the duty of calling dlg_drop_finish.
int dlg_send(dlg_window *dlg, int msg, long wparam, void *lparam)
{
    int handled = dlg->proc ? dlg->proc(dlg, msg, wparam, lparam) : 0;
    // A drop nobody took is still released.
    if (!handled && msg == DLG_MSG_DROPFILES && lparam)
        dlg_drop_finish(static_cast<dlg_drop *>(lparam));
    return handled;
}

void dlg_end(dlg_window *dlg, int result)
{
    dlg->result = result;
    // A repeated call still replaces the result, but the native side hears of the end once. The
    // flag is set before that call, so a nested dlg_end does not notify again.
    if (!dlg->ended) {
        dlg->ended = 1;
        if (dlg->native)
            dlg_native_ended(dlg);
    }
}

void dlg_message_box(dlg_window *dlg, const std::string &text)
{
    // Kept even without a native window, so the text can be read back from the dialog.
    dlg->message = text;
    if (dlg->native)
        dlg_native_message_box(dlg, text);
}

void dlg_check_button(dlg_window *dlg, int id, int checked)
{
    dlg_item *item = dlg_find_item(dlg, id);
    if (!item || item->control->kind != DLG_CHECKBOX)
        return;
    item->checked = checked ? 1 : 0;
    if (dlg->native)
        dlg_native_item_changed(dlg, item);
}

int dlg_is_button_checked(dlg_window *dlg, int id)
{
    dlg_item *item = dlg_find_item(dlg, id);
    return item && item->control->kind == DLG_CHECKBOX ? item->checked : 0;
}

std::string dlg_get_item_text(dlg_window *dlg, int id)
{
    dlg_item *item = dlg_find_item(dlg, id);
    return item ? item->text : std::string();
}

void dlg_set_item_text(dlg_window *dlg, int id, const std::string &text)
{
    dlg_item *item = dlg_find_item(dlg, id);
    if (!item || item->control->kind == DLG_LISTBOX)
        return;
    item->text = text;
    if (dlg->native)
        dlg_native_item_changed(dlg, item);
}

// Orders like strcmp but folds A to Z only, whatever the locale; other bytes compare by unsigned
// value. When one string begins the other, the shorter comes first.
static int compare_case_blind(const std::string &a, const std::string &b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; i++) {
        unsigned char ca = a[i], cb = b[i];
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int dlg_list_add(dlg_window *dlg, int id, const std::string &text)
{
    dlg_item *item = dlg_find_item(dlg, id);
    if (!item || item->control->kind != DLG_LISTBOX)
        return -1;
    size_t index = item->entries.size();
    // Skipping equal entries puts a new one after them: adding "B" to "a", "b", "c" gives index 2.
    // This relies on the entries already being in order.
    if (item->control->style & DLG_SORT) {
        index = 0;
        while (index < item->entries.size() &&
               compare_case_blind(item->entries[index], text) <= 0)
            index++;
    }
    item->entries.insert(item->entries.begin() + index, text);
    if (dlg->native)
        dlg_native_list_inserted(dlg, item, int(index));
    return int(index);
}

int dlg_list_count(dlg_window *dlg, int id)
{
    dlg_item *item = dlg_find_item(dlg, id);
    return item && item->control->kind == DLG_LISTBOX ? int(item->entries.size()) : 0;
}

std::string dlg_list_text(dlg_window *dlg, int id, int index)
{
    dlg_item *item = dlg_find_item(dlg, id);
    if (!item || index < 0 || size_t(index) >= item->entries.size())
        return std::string();
    return item->entries[index];
}

int dlg_drop_count(const dlg_drop *drop)
{
    return drop->released ? 0 : int(drop->paths.size());
}

std::string dlg_drop_query(const dlg_drop *drop, int index)
{
    if (drop->released || index < 0 || size_t(index) >= drop->paths.size())
        return std::string();
    return drop->paths[index];
}

void dlg_drop_finish(dlg_drop *drop)
{
    // Empties the drop but does not free the object; count and query then answer 0 and an empty
    // string.
    drop->paths.clear();
    drop->released = 1;
}

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static int is_this_host(const std::string &host)
{
    if (host.empty() || compare_case_blind(host, "localhost") == 0)
        return 1;
    char name[HOST_NAME_MAX + 1];
    if (gethostname(name, sizeof name) != 0)
        return 0;
    // A name that filled the buffer may come back without a terminator.
    name[HOST_NAME_MAX] = 0;
    return compare_case_blind(host, name) == 0;
}

int uri_to_local_path(const std::string &uri, std::string *path)
{
    const std::string scheme = "file://";
    if (uri.size() < scheme.size() ||
        compare_case_blind(uri.substr(0, scheme.size()), scheme) != 0)
        return 0;
    // The first slash after the scheme ends the host and also begins the path, so the result is
    // absolute.
    size_t slash = uri.find('/', scheme.size());
    if (slash == std::string::npos)
        return 0;
    if (!is_this_host(uri.substr(scheme.size(), slash - scheme.size())))
        return 0;

    std::string out;
    for (size_t i = slash; i < uri.size(); i++) {
        char c = uri[i];
        if (c == '%') {
            // An escape cut short by the end of the string counts as a bad digit and rejects the
            // whole URI.
            int hi = i + 1 < uri.size() ? hex_value(uri[i + 1]) : -1;
            int lo = i + 2 < uri.size() ? hex_value(uri[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return 0;
            c = char(hi * 16 + lo);
            i += 2;
        }
        // A zero byte, raw or from %00, would cut the path short in C calls.
        if (c == 0)
            return 0;
        out += c;
    }
    *path = out;
    return 1;
}

std::vector<std::string> uri_list_to_paths(const char *data, size_t len)
{
    std::vector<std::string> paths;
    // The list ends at len or at the first zero byte, whichever comes first.
    size_t end = 0;
    while (end < len && data[end])
        end++;
    size_t pos = 0;
    while (pos < end) {
        size_t eol = pos;
        while (eol < end && data[eol] != '\n')
            eol++;
        size_t a = pos, b = eol;
        while (a < b && (data[a] == ' ' || data[a] == '\t'))
            a++;
        // Also removes the carriage return of CRLF line ends.
        while (b > a && (data[b - 1] == '\r' || data[b - 1] == ' ' || data[b - 1] == '\t'))
            b--;
        pos = eol + 1;
        // Blank lines and # comment lines are skipped; below, a URI that is no local file is
        // dropped without stopping the rest.
        if (a == b || data[a] == '#')
            continue;
        std::string path;
        if (uri_to_local_path(std::string(data + a, b - a), &path))
            paths.push_back(path);
    }
    return paths;
}

std::string dlg_own_folder()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    // readlink writes no terminator, so the length comes from its result.
    std::string exe(buf, size_t(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string dlg_program_path(const std::string &folder, const char *name)
{
    if (!folder.empty()) {
        std::string candidate = folder;
        if (candidate.back() != '/')
            candidate += '/';
        candidate += name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    // The bare name leaves the search to posix_spawnp, which looks through PATH when the name has
    // no slash.
    return name;
}

pid_t dlg_spawn(const char *program, const std::vector<std::string> &args,
                std::string *reason)
{
    // The pointers borrow from program and args, which stay alive through the spawn; the list must
    // end with a null.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    int err = posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ);
    if (err != 0) {
        if (reason)
            *reason = strerror(err);
        return -1;
    }
    return pid;
}

pid_t dlg_start_program(dlg_window *owner, const char *name,
                        const std::vector<std::string> &args, std::string *reason)
{
    (void)owner;  // nothing stays tied to the dialog once started
    std::string path = dlg_program_path(dlg_own_folder(), name);
    return dlg_start_hook(path.c_str(), args, reason);
}

int dlg_units_to_px_x(int units, int base_x)
{
    // Horizontal units are quarters of base_x, vertical ones eighths of base_y. Adding half the
    // divisor rounds to nearest for values from zero up: 7 units at base 6 give 44 / 4 = 11.
    return (units * base_x + 2) / 4;
}

int dlg_units_to_px_y(int units, int base_y)
{
    return (units * base_y + 4) / 8;
}

int dlg_list_whole_rows_height(int height, int frame, int row)
{
    // Also keeps a zero row height out of the division. A list too low for one row keeps its
    // height.
    if (row <= 0 || height - frame < row)
        return height;
    // Height 100, frame 4 and row 15 leave room for 6 rows, giving 94.
    return frame + (height - frame) / row * row;
}
