/*
 * Draws a disassembly around the program counter or the locked dump address, and below it the code
 * runs seen in the most recent frames. Each draw first copies RAM and the map's red bytes, which
 * mark executed addresses, and then works from those copies alone. The listing is chosen by
 * code_listing_for, while code_runs_this_frame feeds a ring of per-frame run starts that the hot
 * list counts up. That history grows by one entry per draw, so it measures drawn frames and not
 * time.
 */
#include "player/code_view.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "apu/apu.h"
#include "apu/spc700_disasm.h"
#include "player/args.h"
#include "player/audio.h"
#include "player/column_view.h"
#include "player/font.h"
#include "player/geometry.h"
#include "player/player.h"
#include "tune/memsurface.h"

namespace {

// The runs executed in each of the last frames the view was drawn.
struct frame_runs {
    uint16_t start[CODE_RUNS_PER_FRAME];
    int count;
};
// A ring: frame_next is the slot to write, which is the oldest once frame_count has reached
// CODE_FRAMES.
frame_runs frames[CODE_FRAMES];
int frame_count = 0, frame_next = 0;

// The frame's copies: RAM, each byte's red, and 1 where it is not 0.
uint8_t ram[0x10000];
uint8_t red[0x10000];
uint8_t executed[0x10000];

void take_copies(uint16_t *pc)
{
    // Needed only when the audio callback runs the emulation; RAM, marks and PC then belong to one
    // moment. The lock ends with this function, so the slow drawing doesn't hold up the sound.
    audio_lock_guard lock(g_cfg_update_in_callback);
    memcpy(ram, IAPU.RAM, sizeof ram);
    for (uint32_t a = 0; a < 0x10000; a++) {
        red[a] = memsurface_data[memsurface_cell_offset(uint16_t(a))];
        executed[a] = red[a] != 0;
    }
    *pc = uint16_t(IAPU.PCPtr - IAPU.RAM);
}

void text(int x, int y, const char *t, Uint32 c) { sdlfont_drawString(screen, x, y, t, c); }

} // namespace

// Resetting the counters is enough, since slots beyond frame_count are not read before being
// rewritten.
void code_view_forget() { frame_count = frame_next = 0; }

// Reports each address where the red value rises to 254 or more after a lower one. Marks at
// 0x0200-0x0205 and 0x0210 give two starts, 0x0200 and 0x0210. The scan goes upward and stops at
// max, so the lowest addresses are kept.
int code_runs_this_frame(const uint8_t *r, uint16_t *starts, int max)
{
    int n = 0;
    // Starts from the last byte, so a run that wraps from 0xFFFF to 0x0000 isn't counted again at
    // 0.
    bool in = r[0xFFFF] >= 254;
    for (uint32_t a = 0; a < 0x10000 && n < max; a++) {
        const bool now = r[a] >= 254;
        if (now && !in)
            starts[n++] = uint16_t(a);
        in = now;
    }
    return n;
}

// Falls back to the PC when nothing is locked or the locked byte was not executed, since data
// there would disassemble into nonsense.
code_listing code_listing_for(const uint8_t *mem, const uint8_t *exec, uint16_t pc, bool locked,
                              uint16_t lock_addr)
{
    code_listing l = {0, pc, false};
    if (locked && exec[lock_addr]) {
        // The instruction holding the locked byte: the one furthest back
        // whose executed bytes reach it.
        uint16_t at = lock_addr;
        // SPC700 instructions are one to three bytes long, so the opcode lies at most two bytes
        // back. With 0x0502 locked, 0x0500-0x0502 executed and a three-byte opcode at 0x0500, the
        // marked line is 0x0500. If neither candidate fits, the locked byte itself is taken as the
        // opcode.
        for (int back = 2; back >= 1; back--) {
            const uint16_t s = uint16_t(lock_addr - back);
            bool all = true;
            for (int i = 0; i <= back; i++)
                all = all && exec[uint16_t(s + i)];
            if (all && KelDisasmLength(mem[s]) > back) {
                at = s;
                break;
            }
        }
        l.marked = at;
        l.at_lock = true;
    }
    l.first = KelDisasmBack(mem, l.marked, CODE_LINES_ABOVE);
    return l;
}

// Call once per drawn frame: every call also adds an entry to the run history.
void draw_code_view()
{
    uint16_t pc;
    take_copies(&pc);
    const code_listing l = code_listing_for(ram, executed, pc, g_dump_locked != 0, uint16_t(g_dump_addr));
    char line[64];
    if (l.at_lock)
        snprintf(line, sizeof line, "  - Code at $%04X (locked) -", l.marked);
    else
        snprintf(line, sizeof line, "    - Code at PC $%04X -", pc);
    text(PANEL_X, 42, line, color_screen_white);

    const Uint32 mark_bg = SDL_MapRGB(screen->format, 0, 0, 96);
    uint16_t a = l.first;
    for (int i = 0; i < CODE_LINES; i++) {
        const int y = CODE_LIST_Y + i * CODE_LINE_H;
        const int len = KelDisasmLength(ram[a]);
        // Matches only a line that begins exactly at marked, so the instruction lengths from
        // l.first on have to lead to that address.
        const bool marked = a == l.marked;
        if (marked) {
            SDL_Rect bg = {COLUMN_X, Sint16(y - 1), Uint16(screen->w - COLUMN_X), CODE_LINE_H};
            SDL_FillRect(screen, &bg, mark_bg);
        }
        snprintf(line, sizeof line, "%04X", a);
        text(PANEL_X, y, line, marked ? color_screen_yellow : color_screen_gray);
        for (int b = 0; b < len; b++) {
            const uint16_t at = uint16_t(a + b);
            snprintf(line, sizeof line, "%02X", ram[at]);
            text(PANEL_X + 40 + 24 * b, y, line, executed[at] ? color_screen_red : color_screen_gray);
        }
        KelDisassemble(ram, a, line, sizeof line);
        text(PANEL_X + 112, y, line, marked ? color_screen_yellow : color_screen_white);
        // The cast wraps the listing from 0xFFFF to 0x0000, keeping a a valid index into the
        // copies.
        a = uint16_t(a + len);
    }

    // The hot list: the runs of code executed in the most of the last
    // second's frames.
    frame_runs &f = frames[frame_next];
    // Uses the same red copy as the listing above, so both show the same moment.
    f.count = code_runs_this_frame(red, f.start, CODE_RUNS_PER_FRAME);
    frame_next = (frame_next + 1) % CODE_FRAMES;
    if (frame_count < CODE_FRAMES)
        frame_count++;
    struct hot {
        uint16_t start;
        int n;
    };
    // Has room for the worst case, in which every stored run starts at a different address.
    static hot runs[CODE_FRAMES * CODE_RUNS_PER_FRAME];
    // Finds a start's entry without searching. Places are stored plus 1 so that 0 can mean not
    // seen yet.
    static uint16_t slot[0x10000]; // 1 + the run's place in runs, 0 for none
    int nruns = 0;
    for (int i = 0; i < frame_count; i++)
        for (int j = 0; j < frames[i].count; j++) {
            const uint16_t s = frames[i].start[j];
            if (!slot[s]) {
                runs[nruns] = {s, 0};
                slot[s] = uint16_t(++nruns);
            }
            // A start occurs at most once in a frame's list, so n counts frames and can't exceed
            // frame_count.
            runs[slot[s] - 1].n++;
        }
    // Clears just the entries used, which spares wiping the whole table on each draw. It must come
    // before the sort, while slot and runs still agree, and a leftover entry would point the next
    // draw at a wrong run.
    for (int k = 0; k < nruns; k++)
        slot[runs[k].start] = 0;
    // Stable, so runs with equal counts keep the order in which they were collected.
    std::stable_sort(runs, runs + nruns, [](const hot &x, const hot &y) { return x.n > y.n; });
    int y = CODE_HOT_Y;
    text(PANEL_X, y, "RUN MOST OFTEN, LAST SECOND:", color_screen_white);
    for (int k = 0; k < nruns && k < CODE_HOT_ROWS; k++) {
        y += CODE_LINE_H;
        char first[40];
        KelDisassemble(ram, runs[k].start, first, sizeof first);
        // Shows frames hit out of frames stored, for example 12/50; the second number grows until
        // the ring is full.
        snprintf(line, sizeof line, "$%04X %2d/%d %s", runs[k].start, runs[k].n, frame_count,
                 first);
        text(PANEL_X, y, line, k == 0 ? color_screen_yellow : color_screen_white);
    }
    if (nruns == 0)
        text(PANEL_X, y + CODE_LINE_H, "NOTHING RUN YET", color_screen_gray);
}
