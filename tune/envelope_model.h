// The hardware's envelope as it runs from a key-on, and the SoundFont
// volume envelope closest to it: shared by the SoundFont writer (which
// writes the envelope) and the MIDI writer (whose expression follows a
// driver's envelope rewrites within a note).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A volume envelope as a SoundFont sets it: attack in linear amplitude, then
// hold, then a fall linear in decibels (decay_s for 100 dB) to sustain_cb
// below the top, release on key-off.
struct sf2_envelope {
    double attack_s = 0.001, hold_s = 0, decay_s = 0.001, release_s = 0.008;
    int sustain_cb = 0;
};

// An envelope setting taking effect samples after the key-on (encoded as
// spc_instrument_envelope() does).
typedef std::pair<size_t, uint16_t> envelope_change;

// The hardware envelope's level (0..1) at each sample from a key-on with
// setting shape and then changes (in time order), stepping every rate
// period from the key-on (the shared counter's phase left out).
std::vector<float> hardware_envelope_curve(uint16_t shape, size_t samples,
                                           const std::vector<envelope_change> &changes = {});
// Its level t seconds after the key-on.
double hardware_envelope_level(uint16_t shape, double t);

// The SoundFont envelope closest to an envelope shape (as
// midi_envelope_shape() gives it) over notes of note_s seconds: attack and
// release exact, decay and sustain fitted in decibels to the hardware's
// decay and its sustain rate's continuing fall.
sf2_envelope sf2_envelope_for(uint16_t shape, double note_s);
// That envelope's level (0..1) t seconds after a key-on, as a player
// following the format plays it.
double sf2_envelope_level(const sf2_envelope &env, double t);
