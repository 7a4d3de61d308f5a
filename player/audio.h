// Audio output: the byte ring between the emulation and SDL's audio thread.
#pragma once

#include <SDL.h>
#include <atomic>
#include <cstdint>

enum {
    AUDIO_BUF_SIZE = 65536,
    AUDIO_RATE = 44100,
    AUDIO_CHANNELS = 2,
    AUDIO_FRAMES_PER_DEVICE_BUFFER = 1024,
    AUDIO_BYTES_PER_FRAME = 4,
};

// Holds SDL's audio lock for one scope, so that the audio thread neither
// runs the emulation nor takes audiobuf meanwhile. Constructed with false it
// takes nothing: the callers that guard the emulation's state only need the
// lock when the emulation runs in the callback (g_cfg_update_in_callback).
struct audio_lock_guard {
    explicit audio_lock_guard(bool take) : held(take)
    {
        if (held)
            SDL_LockAudio();
    }
    ~audio_lock_guard()
    {
        if (held)
            SDL_UnlockAudio();
    }
    audio_lock_guard(const audio_lock_guard &) = delete;
    audio_lock_guard &operator=(const audio_lock_guard &) = delete;

    const bool held;
};

extern uint8_t audiobuf[AUDIO_BUF_SIZE];
// Valid bytes at the front of audiobuf. Only the callback lowers it, so the
// producer may read it without the lock.
extern std::atomic<int> audio_buf_bytes;

// Opens the device (left paused); prints the device buffer size. 0 or -1.
int open_audio();
void my_audio_callback(void *userdata, Uint8 *stream, int len);
// Main-loop mode producer: tops audiobuf up with whole batches.
void refill_audiobuf();
// No-sound mode: one batch, and the clock advances by it.
void run_nosound_batch();
