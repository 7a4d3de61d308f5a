// The launcher's file URIs and the player's command line it builds: a
// dropped text/uri-list, the two time boxes as typed and the check boxes,
// through the dialog procedure as a drop and Start would drive it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher.h"

namespace {

pid_t no_start(const char *, const std::vector<std::string> &, std::string *)
{
    return 1;
}

// Splits the input at its first two zero bytes: default time, extra time,
// the uri list. The first byte holds the check boxes.
struct pieces {
    unsigned boxes = 0;
    std::string default_time, extra_time;
    const char *list = "";
    size_t list_size = 0;
};

pieces split(const uint8_t *data, size_t size)
{
    pieces p;
    if (size == 0)
        return p;
    p.boxes = data[0];
    const char *c = reinterpret_cast<const char *>(data + 1);
    size_t n = size - 1;
    const char *z1 = static_cast<const char *>(memchr(c, 0, n));
    if (!z1) {
        p.list = c;
        p.list_size = n;
        return p;
    }
    p.default_time.assign(c, z1);
    size_t rest = n - size_t(z1 + 1 - c);
    const char *z2 = static_cast<const char *>(memchr(z1 + 1, 0, rest));
    if (!z2)
        return p;
    p.extra_time.assign(z1 + 1, z2);
    p.list = z2 + 1;
    p.list_size = rest - size_t(z2 + 1 - (z1 + 1));
    return p;
}

} // namespace

// Start prints the player's command line; a run prints only its findings.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!freopen("/dev/null", "w", stdout))
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    dlg_start_hook = no_start;
    pieces p = split(data, size);

    std::vector<std::string> paths = uri_list_to_paths(p.list, p.list_size);
    for (const std::string &path : paths)
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
            abort();

    dlg_window *dlg = dlg_create(&dialog_1001, dlg_proc_1001);
    dlg_send(dlg, DLG_MSG_INITDIALOG, 0, nullptr);
    static const int boxes[] = {IDC_NOSOUND, IDC_NOVIDEO, IDC_UPDATE_IN_CALLBACK,
                                IDC_INTERPOLATION, IDC_ECHO, IDC_AUTO_WRITE_MASK,
                                IDC_IGNORE_TAG_TIME, IDC_NICE};
    int checked = 0;
    for (int i = 0; i < 8; i++) {
        dlg_check_button(dlg, boxes[i], (p.boxes >> i) & 1);
        checked += (p.boxes >> i) & 1;
    }
    // Hardware timing, the ninth box, has no bit of its own in the first
    // byte: the input's length decides.
    dlg_check_button(dlg, IDC_ACCURATE, int(size & 1));
    checked += int(size & 1);
    dlg_set_item_text(dlg, IDC_DEFAULT_TIME, p.default_time);
    dlg_set_item_text(dlg, IDC_EXTRA_TIME, p.extra_time);
    dlg_drop drop;
    drop.paths = paths;
    drop.released = 0;
    dlg_send(dlg, DLG_MSG_DROPFILES, 0, &drop);
    if (!drop.released)
        abort();

    player_params params = build_player_params(dlg);
    // Every box word, both times, and each path as one argument after "--".
    size_t want = size_t(checked) + 4 + (paths.empty() ? 0 : 1 + paths.size());
    if (params.args.size() != want)
        abort();
    if (params.args[checked + 1] != p.default_time || params.args[checked + 3] != p.extra_time)
        abort();
    if (!paths.empty()) {
        if (params.args[checked + 4] != "--")
            abort();
        std::vector<std::string> listed(params.args.begin() + checked + 5, params.args.end());
        std::vector<std::string> sorted_in = paths, sorted_out = listed;
        std::sort(sorted_in.begin(), sorted_in.end());
        std::sort(sorted_out.begin(), sorted_out.end());
        if (sorted_in != sorted_out)
            abort();
    }
    dlg_send(dlg, DLG_MSG_COMMAND, IDC_START, nullptr);
    dlg_destroy(dlg);
    return 0;
}
