/*
 * Plays one decoded sample through the sound device with a computed envelope, and describes that
 * envelope as a level over time and in words. audition_start keys on the shared player_voice under
 * SDL's audio lock and raises the active flag; the device callback then calls audition_fill
 * instead of consuming the tune, until audition_stop lowers the flag. The rendering functions take
 * the voice and output rate as arguments, so they also work on a voice of the caller's own without
 * a device.
 */
#include "player/audition.h"

#include <SDL.h>
#include <cmath>
#include <cstdio>

#include "apu/registers.h"
#include "dsp/envelope_times.h"
#include "player/args.h"
#include "player/audio.h"

using namespace dspreg;

namespace {

// A table time of 0xFFFFFFFF never ends; 0 is at once.
double table_ms(uint32_t ms) { return ms == 0xFFFFFFFFu ? INFINITY : double(ms); }

// Down from `from` to a sixtieth of it over ms, as the DSP's curved
// decreases fall.
double curve_down(double from, double t, double ms)
{
    if (std::isinf(ms))
        return from;
    // Keeps a time of 0 out of the division below.
    if (ms <= 0)
        return 0;
    // Exponential: halfway through ms the level is from / 8, at ms it is from / 64, and it goes on
    // falling without reaching 0.
    return from * std::pow(1.0 / 64, t / ms);
}

// Read by the audio thread while active is set, so it is replaced only under SDL's audio lock.
audition_voice player_voice;
// A one-shot that has run out doesn't clear this: the callback gets silence and the tune keeps
// waiting until audition_stop.
bool active = false;

} // namespace

// Computed directly from the time rather than stepped, so it can be asked for any t of 0 or more
// in any order. envelope_words takes the same branches; change the two together.
double envelope_level_at(uint16_t e, double t)
{
    if (e & 0x8000) {
        const uint8_t adsr1 = uint8_t(e >> 8), adsr2 = uint8_t(e);
        const double a = table_ms(AttackRate[adsr1 & ADSR1_ATTACK]);
        const double d = table_ms(DecayRate[(adsr1 & ADSR1_DECAY) >> 4]);
        const double s = table_ms(SustainRate[adsr2 & ADSR2_SUSTAIN_RATE]);
        // The three-bit field counts eighths from 1: a field of 0 is 1/8, 6 is 7/8 and 7 is full
        // level.
        const double sl = (((adsr2 & ADSR2_SUSTAIN_LEVEL) >> 5) + 1) / 8.0;
        // An attack time of 0 fails this test even at t = 0, which avoids 0 / 0 and goes straight
        // to the decay. An endless attack gives t / infinity, a level of 0.
        if (t < a)
            return t / a;
        t -= a;
        // Falls by equal ratios from 1 to sl: with sl = 1/4, half the decay time gives 0.5. The
        // sustain curve then starts at exactly sl, so there is no jump.
        if (t < d)
            return sl >= 1 ? 1 : std::pow(sl, t / d);
        return curve_down(sl, t - d, s);
    }
    const uint8_t gain = uint8_t(e);
    if (!(gain & GAIN_MODE))
        return (gain & GAIN_LEVEL) / 127.0;
    const int rate = gain & GAIN_RATE;
    const bool up = (gain & GAIN_INCREASE) != 0, curved = (gain & GAIN_CURVED) != 0;
    if (!up && curved)
        return curve_down(1, t, table_ms(DecreaseRateExp[rate]));
    const double ms = table_ms(IncreaseRate[rate]);
    // The share of the sweep that has passed, kept within 0 to 1. The infinite and zero times are
    // sorted out before the division.
    const double f = std::isinf(ms) ? 0 : ms <= 0 ? 1 : t / ms > 1 ? 1 : t / ms;
    if (!up)
        return 1 - f;
    // The bent rise slows to a quarter of its speed for the last quarter.
    if (curved)
        return f < 0.6 ? f * 1.25 : 0.75 + (f - 0.6) * 0.625;
    return f;
}

namespace {

// Gives 999 as "999 ms" and 1200 as "1.2 s".
std::string time_words(uint32_t ms)
{
    char b[24];
    if (ms == 0xFFFFFFFFu)
        return "never";
    if (ms < 1000)
        snprintf(b, sizeof b, "%u ms", ms);
    else
        snprintf(b, sizeof b, "%.1f s", ms / 1000.0);
    return b;
}

} // namespace

std::string envelope_words(uint16_t e)
{
    if (e & 0x8000) {
        const uint8_t adsr1 = uint8_t(e >> 8), adsr2 = uint8_t(e);
        const int sl = ((adsr2 & ADSR2_SUSTAIN_LEVEL) >> 5) + 1;
        const uint32_t s = SustainRate[adsr2 & ADSR2_SUSTAIN_RATE];
        std::string w = "attack " + time_words(AttackRate[adsr1 & ADSR1_ATTACK]) + ", decay " +
                        time_words(DecayRate[(adsr1 & ADSR1_DECAY) >> 4]) + " to " +
                        std::to_string(sl) + "/8, ";
        w += s == 0xFFFFFFFFu ? "then held" : "then fades in " + time_words(s);
        return w;
    }
    const uint8_t gain = uint8_t(e);
    char b[48];
    if (!(gain & GAIN_MODE)) {
        snprintf(b, sizeof b, "gain held at %d/127", gain & GAIN_LEVEL);
        return b;
    }
    const int rate = gain & GAIN_RATE;
    const bool up = (gain & GAIN_INCREASE) != 0, curved = (gain & GAIN_CURVED) != 0;
    // Only the curved fall has its own table; the straight fall shares the rises' times, as in
    // envelope_level_at.
    const uint32_t ms = (!up && curved) ? DecreaseRateExp[rate] : IncreaseRate[rate];
    const char *kind = up ? (curved ? "gain rises, bent, over " : "gain rises over ")
                          : (curved ? "gain falls, curved, over " : "gain falls over ");
    return kind + time_words(ms);
}

// Twelve semitones double the register value: an octave above base gives 0x2000, an octave below
// 0x800. Two octaves above would give 0x4000, which is held at PITCH_MASK. The lower limit of 1
// keeps the voice moving.
int audition_pitch(double base, int note)
{
    const double p = 0x1000 * std::pow(2.0, (note - base) / 12.0);
    const long r = std::lround(p);
    return int(r < 1 ? 1 : r > long(PITCH_MASK) ? long(PITCH_MASK) : r);
}

// Resets position and clock too, so keying a sounding voice retriggers it. With pitch 0x1000 and
// an output rate of 44100 the step is about 0.726 source values a frame.
void audition_key_on(audition_voice *v, const std::vector<int16_t> &pcm, long loop,
                     uint16_t envelope, int pitch, int out_rate)
{
    v->pcm = pcm;
    // A loop start outside the sample turns it into a one-shot, so the renderer can use loop as an
    // index unchecked.
    v->loop = loop >= 0 && loop < long(pcm.size()) ? loop : -1;
    v->envelope = envelope;
    // Pitch $1000 plays one source value per DSP sample (32 kHz).
    v->step = 32000.0 * pitch / 0x1000 / out_rate;
    v->pos = 0;
    v->ms = 0;
    // An empty sample is finished at once; the renderer then never indexes pcm.
    v->done = pcm.empty();
}

void audition_render(audition_voice *v, int16_t *out, int frames, int out_rate)
{
    const double n = double(v->pcm.size());
    for (int i = 0; i < frames; i++) {
        int16_t value = 0;
        if (!v->done) {
            // Between two source values on the line through them; the value
            // after the last is the loop's first (or silence).
            const long k = long(v->pos);
            const double f = v->pos - double(k);
            const long next = k + 1 < long(n) ? k + 1 : v->loop;
            const double a = v->pcm[size_t(k)], b = next >= 0 ? v->pcm[size_t(next)] : 0;
            const double level = envelope_level_at(v->envelope, v->ms);
            // Interpolation stays between a and b and the level is at most 1, so the result fits
            // 16 bits.
            value = int16_t(std::lround((a + f * (b - a)) * level));
            v->pos += v->step;
            v->ms += 1000.0 / out_rate;
            // Keeps pos below n for the next frame's index. The overshoot is carried into the
            // loop: with n = 100, loop = 40 and pos = 101.5, the new position is 41.5. fmod covers
            // a step longer than the loop itself.
            if (v->pos >= n) {
                if (v->loop < 0)
                    v->done = true;
                else
                    v->pos = double(v->loop) + std::fmod(v->pos - n, n - double(v->loop));
            }
        }
        out[2 * i] = out[2 * i + 1] = value;
    }
}

bool audition_active() { return active; }

bool audition_start(const std::vector<int16_t> &pcm, long loop, uint16_t envelope, int pitch)
{
    if (g_cfg_nosound)
        return false;
    // The callback can't run while this is held, so it never renders from a half-replaced sample
    // vector.
    SDL_LockAudio();
    audition_key_on(&player_voice, pcm, loop, envelope, pitch, AUDIO_RATE);
    active = true;
    SDL_UnlockAudio();
    // A paused tune's device is stopped: the audition needs it running.
    SDL_PauseAudio(0);
    return true;
}

// Lowers the flag only: the device stays running, and the next callback goes back to the tune's
// ring.
void audition_stop()
{
    if (!active)
        return;
    SDL_LockAudio();
    active = false;
    SDL_UnlockAudio();
}

void audition_fill(uint8_t *stream, int len)
{
    audition_render(&player_voice, reinterpret_cast<int16_t *>(stream), len / AUDIO_BYTES_PER_FRAME,
                    AUDIO_RATE);
}
