/*
 * Keeps the play list in one fixed array of pointers and turns its current entry into a loaded
 * tune. playlist_init has to run first, because it swaps in the array that folder expansion grows
 * in place. Expansion replaces a folder by the paths found in it, which live in a shared name
 * pool; loading starts at g_cur_entry and removes entries that fail until a tune loads. A removal
 * leaves g_cur_entry on the entry that followed, or on 0 past the end.
 */
#include "player/playlist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "player/args.h"
#include "tune/play_time.h"
#include "player/player.h"
#include "spc/spc.h"

static char *playlist_store[PLAYLIST_MAX];
// Zero-terminated paths packed one after another. List entries point straight into the pool, so
// nothing here moves; removing an entry does not give its bytes back.
static char name_pool[PLAYLIST_NAME_POOL];
static size_t name_pool_used = 0;

void playlist_init()
{
    int n = g_cfg_num_files;
    if (n > PLAYLIST_MAX) {
        printf("Too many files, playing the first %d\n", int(PLAYLIST_MAX));
        n = PLAYLIST_MAX;
    }
    for (int i = 0; i < n; i++)
        playlist_store[i] = g_cfg_playlist[i];
    g_cfg_playlist = playlist_store;
    g_cfg_num_files = n;
    name_pool_used = 0;
}

int64_t play_time_limit(const id666_tag *tag)
{
    // atoi gives 0 for text that does not start with a number, and a length below 1 selects the
    // default time.
    return play_time_limit_seconds(atoi(tag->play_length));
}

int64_t play_time_limit_seconds(int64_t t)
{
    return play_time_seconds(t, g_cfg_ignoretagtime != 0, g_cfg_defaultsongtime, g_cfg_extratime);
}

const char *best_tag_text(const char *full, const char *header)
{
    // A blank header text becomes "", so the caller's test of the first character also catches
    // titles made only of padding.
    return full[0] ? full : tag_text_blank(header) ? "" : header;
}

void make_now_playing(const id666_tag *tag, const char *entry, const id666_full *full)
{
    const char *title = full ? best_tag_text(full->title, tag->title) : tag->title;
    if (title[0])
        snprintf(now_playing, sizeof now_playing, "Now playing: %s (%s), dumped by %s\n", title,
                 full ? best_tag_text(full->game, tag->game) : tag->game,
                 full ? best_tag_text(full->dumper, tag->dumper) : tag->dumper);
    else
        snprintf(now_playing, sizeof now_playing, "Now playing: %s\n", entry);
}

int playlist_remove_current()
{
    for (int i = g_cur_entry; i + 1 < g_cfg_num_files; i++)
        g_cfg_playlist[i] = g_cfg_playlist[i + 1];
    g_cfg_num_files--;
    // With 3 entries, removing index 1 keeps the index at 1, now the former third; removing index
    // 2 leaves 2 entries and wraps to 0.
    if (g_cur_entry >= g_cfg_num_files)
        g_cur_entry = 0;
    return g_cfg_num_files;
}

static int has_spc_suffix(const char *name)
{
    size_t n = strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".spc") == 0;
}

static int compare_paths(const void *a, const void *b)
{
    // qsort passes pointers to the array's elements, hence the extra level. The order is by byte
    // value, so "B.spc" sorts before "a.spc".
    return strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

int playlist_expand_current()
{
    const char *dir_path = g_cfg_playlist[g_cur_entry];
    struct stat st;
    if (stat(dir_path, &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;

    DIR *dir = opendir(dir_path);
    if (!dir)
        return 0;

    // Full paths go into the pool; a path that turns out to be a folder is
    // overwritten by the next one.
    static char *found[PLAYLIST_MAX];
    // The folder's own slot is reused, hence the + 1: a list that is already full still has room
    // for one file.
    int room = PLAYLIST_MAX - g_cfg_num_files + 1;
    int n = 0;
    size_t dir_len = strlen(dir_path);
    int need_slash = dir_len > 0 && dir_path[dir_len - 1] != '/';
    int full = 0;
    struct dirent *de;
    while ((de = readdir(dir)) != nullptr) {
        if (!has_spc_suffix(de->d_name))
            continue;
        // Includes the terminating zero: "music" and "a.spc" need 5 + 1 + 5 + 1 = 12 bytes.
        size_t len = dir_len + need_slash + strlen(de->d_name) + 1;
        if (n >= room || name_pool_used + len > sizeof name_pool) {
            full = 1;
            break;
        }
        char *path = name_pool + name_pool_used;
        snprintf(path, len, "%s%s%s", dir_path, need_slash ? "/" : "", de->d_name);
        struct stat fst;
        if (stat(path, &fst) == 0 && S_ISDIR(fst.st_mode))
            continue; // not recursive
        name_pool_used += len;
        found[n++] = path;
    }
    closedir(dir);
    if (full)
        printf("Play list full, some files of %s are left out\n", dir_path);

    if (n == 0)
        return 0; // the folder stays for the caller to report and remove
    qsort(found, n, sizeof found[0], compare_paths);

    // Make room for n entries where the folder's one was.
    int tail = g_cfg_num_files - g_cur_entry - 1;
    // The ranges may overlap, so memmove is needed. With 5 entries, the folder at 1 and n = 3,
    // entries 2-4 move to 4-6 and the count becomes 7.
    memmove(&g_cfg_playlist[g_cur_entry + n], &g_cfg_playlist[g_cur_entry + 1],
            tail * sizeof g_cfg_playlist[0]);
    for (int i = 0; i < n; i++)
        g_cfg_playlist[g_cur_entry + i] = found[i];
    g_cfg_num_files += n - 1;
    return n;
}

void playlist_expand_folders()
{
    int i = 0;
    while (i < g_cfg_num_files) {
        g_cur_entry = i;
        int n = playlist_expand_current();
        if (n == 0) {
            printf("Failed to open %s\n", g_cfg_playlist[i]);
            playlist_remove_current();
        } else {
            // Steps over the files just put in, or over one plain entry. After a removal i stays,
            // since the next entry has moved into its place.
            i += n < 0 ? 1 : n;
        }
    }
    g_cur_entry = 0;
}

int playlist_load_current(bool wrap_at_end)
{
    // Removes the failed entry; false when that ends the list.
    auto drop = [wrap_at_end]() {
        // Has to be read before the removal, which changes both the count and the index.
        const bool last = g_cur_entry == g_cfg_num_files - 1;
        return playlist_remove_current() > 0 && (wrap_at_end || !last);
    };
    while (g_cfg_num_files > 0) {
        const char *entry = g_cfg_playlist[g_cur_entry];
        g_real_filename = file_name_part(entry);

        // A FIFO would hold the open until something writes to it.
        std::string why;
        if (is_special_file(entry, &why)) {
            printf("Failed to open %s: %s\n", entry, why.c_str());
            if (!drop())
                return 0;
            continue;
        }
        FILE *fp = fopen(entry, "rb");
        if (!fp) {
            printf("Failed to open %s\n", entry);
            if (!drop())
                return 0;
            continue;
        }
        // A short file leaves fields unread; they must not keep the last tune's text.
        memset(&g_tag, 0, sizeof g_tag);
        read_id666(fp, &g_tag);
        char problem[96];
        read_id666_full(fp, &g_tag_full, problem, sizeof problem);
        if (problem[0])
            printf("Extended tag of %s ignored: %s\n", entry, problem);
        fclose(fp);
        g_play_time = play_time_limit_seconds(tag_play_seconds(&g_tag, &g_tag_full));
        make_now_playing(&g_tag, entry, &g_tag_full);

        // A missing signature only gives a warning; SPC_load decides whether the entry stays.
        if (!has_spc_signature(entry))
            printf("Not an SPC file (no SPC signature), playing it anyway: %s\n", entry);
        if (!SPC_load(entry)) {
            printf("Failure: %s: %s\n", entry, load_failure_reason(entry).c_str());
            if (!drop())
                return 0;
            continue;
        }
        return 1;
    }
    return 0;
}
