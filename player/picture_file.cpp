/*
 * Turns an SDL surface into packed RGB bytes, encodes them as PNG and writes the result beside the
 * current playlist entry's tune. save_picture builds the path and has it checked before
 * write_picture_file runs, so a refused path costs no encoding. The reason for a failure comes
 * back through one string and goes to stdout, while the status line names only the file.
 */
#include "player/picture_file.h"

#include <cstdio>

#include "player/args.h"
#include "tune/option_check.h"
#include "tune/tune_files.h"
#include "player/player.h"
#include "tune/png_file.h"
#include "tune/safe_output.h"
#include "player/status_line.h"

std::vector<uint8_t> surface_rgb(SDL_Surface *s)
{
    std::vector<uint8_t> rgb(size_t(s->w) * size_t(s->h) * 3);
    if (SDL_MUSTLOCK(s))
        SDL_LockSurface(s);
    const int bpp = s->format->BytesPerPixel;
    for (int y = 0; y < s->h; y++) {
        // Rows lie pitch bytes apart, which can be more than w * bpp, so padding never reaches the
        // packed output.
        const uint8_t *row = static_cast<const uint8_t *>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; x++) {
            const uint8_t *p = row + x * bpp;
            Uint32 px = 0;
            switch (bpp) {
            // An 8-bit pixel is a palette index; SDL_GetRGB below looks up its colour through the
            // format.
            case 1: px = p[0]; break;
            case 2: px = *reinterpret_cast<const Uint16 *>(p); break;
            case 3: px = Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16; break;
            default: px = *reinterpret_cast<const Uint32 *>(p); break;
            }
            uint8_t *o = &rgb[(size_t(y) * size_t(s->w) + size_t(x)) * 3];
            SDL_GetRGB(px, s->format, &o[0], &o[1], &o[2]);
        }
    }
    if (SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
    return rgb;
}

int write_picture_file(const char *path, SDL_Surface *s, std::string *why)
{
    if (is_special_file(path, why))
        return 0;
    std::vector<uint8_t> png;
    if (!png_encode_rgb(png, s->w, s->h, surface_rgb(s).data())) {
        *why = "the picture cannot be encoded";
        return 0;
    }
    return write_file_safely(path, png.data(), png.size(), why) ? 1 : 0;
}

void save_picture()
{
    const char *entry = g_cfg_playlist[g_cur_entry];
    const std::string path = tune_side_file_name(entry, ".png");
    std::string which, why;
    // The && stops at the first failing step, so why holds that step's reason.
    const bool ok = check_output_paths(entry, {{path.c_str()}}, &which, &why) &&
                    write_picture_file(path.c_str(), screen, &why);
    if (ok)
        printf("Writing picture to '%s'\n", path.c_str());
    else
        printf("Failed to write picture to '%s': %s\n", path.c_str(), why.c_str());
    status_show(ok ? "Saved picture %s" : "Cannot save picture %s", file_name_part(path.c_str()));
    fflush(stdout);
}
