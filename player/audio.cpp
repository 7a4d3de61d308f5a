#include "player/audio.h"

#include <cstdio>
#include <cstring>

#include "player/args.h"
#include "player/audition.h"
#include "player/playback.h"
#include "player/player.h"
#include "spc/spc.h"

uint8_t audiobuf[AUDIO_BUF_SIZE];
std::atomic<int> audio_buf_bytes{0};

int open_audio()
{
    SDL_AudioSpec want;
    memset(&want, 0, sizeof want);
    want.freq = AUDIO_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = AUDIO_CHANNELS;
    want.samples = AUDIO_FRAMES_PER_DEVICE_BUFFER;
    want.callback = my_audio_callback;
    want.userdata = nullptr;
    // No "obtained" spec: SDL converts, so the callback always sees this format.
    if (SDL_OpenAudio(&want, nullptr) < 0) {
        fprintf(stderr, "Couldn't open audio: %s\n", SDL_GetError());
        return -1;
    }
    printf("sdl audio frag size: %d\n", want.samples * AUDIO_BYTES_PER_FRAME);
    return 0;
}

void my_audio_callback(void *userdata, Uint8 *stream, int len)
{
    (void)userdata;
    // While an instrument is auditioned the tune waits: its ring and the
    // play clock stay as they are.
    if (audition_active()) {
        audition_fill(stream, len);
        return;
    }
    int have = audio_buf_bytes;
    if (g_cfg_update_in_callback) {
        while (have < len) {
            SPC_update(audiobuf + have);
            playback_batch(audiobuf + have, spc_buf_size);
            have += spc_buf_size;
        }
    } else if (have < len) {
        fputs("Underrun\n", stdout);
        memset(stream, 0, len);
        return;
    }
    memcpy(stream, audiobuf, len);
    memmove(audiobuf, audiobuf + len, have - len);
    audio_buf_bytes = have - len;
    audio_samples_written += uint32_t(len / AUDIO_BYTES_PER_FRAME);
}

void refill_audiobuf()
{
    if (g_cfg_nosound || g_cfg_update_in_callback || g_paused)
        return;
    // Leaves before the surface is locked when not even one batch fits.
    if (AUDIO_BUF_SIZE - audio_buf_bytes < spc_buf_size)
        return;

    // The emulation writes access marks straight into the map's pixels.
    int locked = 0;
    if (screen && memsurface && SDL_MUSTLOCK(memsurface)) {
        if (SDL_LockSurface(memsurface) == 0)
            locked = 1;
    }
    // The audio lock is taken afresh for each batch, so the callback can run between two of them.
    while (AUDIO_BUF_SIZE - audio_buf_bytes >= spc_buf_size) {
        // Batch and count under one lock: the callback never sees one without the other.
        audio_lock_guard lock(true);
        SPC_update(audiobuf + audio_buf_bytes);
        playback_batch(audiobuf + audio_buf_bytes, spc_buf_size);
        audio_buf_bytes += spc_buf_size;
    }
    if (locked)
        SDL_UnlockSurface(memsurface);
}

void run_nosound_batch()
{
    // audio_buf_bytes stays 0 here: each batch overwrites the last.
    SPC_update(audiobuf + audio_buf_bytes);
    playback_batch(audiobuf + audio_buf_bytes, spc_buf_size);
    audio_samples_written += uint32_t(spc_buf_size / AUDIO_BYTES_PER_FRAME);
}
