// Audition: one instrument's sample alone, at a chosen note, with its
// envelope, through the sound device while the tune waits (its audio ring
// and play clock stand still). The envelope's shape over time is also what
// the instrument detail draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The level (0..1) an envelope setting (SpcInstrument's encoding: ADSR1 in
// the high byte with its enable bit, else GAIN) gives ms after key-on, from
// the rate tables the voices view shows: attack a straight rise, decay and
// sustain curves down (to the sustain level, then toward silence), GAIN's
// modes as their sweeps.
double envelope_level_at(uint16_t envelope, double ms);
// The setting in words: "attack 4 ms, decay 1.2 s to 7/8, then 38 s".
std::string envelope_words(uint16_t envelope);

// The pitch register value that sounds note (MIDI numbering) from a sample
// whose base note is base (its note at $1000), within the 14-bit range.
int audition_pitch(double base, int note);

struct audition_voice {
    std::vector<int16_t> pcm; // decoded, 32 kHz
    long loop = -1;           // first looped value, -1 for a one-shot
    uint16_t envelope = 0x7F; // GAIN direct full when the tune gave none
    double step = 0;          // source values per output frame
    double pos = 0;
    double ms = 0;            // since key-on
    bool done = true;
};

// Keys a voice on at pitch register value pitch (output at out_rate).
void audition_key_on(audition_voice *v, const std::vector<int16_t> &pcm, long loop,
                     uint16_t envelope, int pitch, int out_rate);
// Renders frames stereo frames (both channels the same); silence once done.
void audition_render(audition_voice *v, int16_t *out, int frames, int out_rate);

// The player's audition, through the device's callback.
bool audition_active();
// Starts (or retriggers) it; false without a sound device.
bool audition_start(const std::vector<int16_t> &pcm, long loop, uint16_t envelope, int pitch);
void audition_stop();
// The device callback's share while active: fills len bytes.
void audition_fill(uint8_t *stream, int len);
