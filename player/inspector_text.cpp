/*
 * Turns raw DSP register bytes into the short texts the views draw, and works out where the echo
 * region lies and what it covers. No state is kept between calls. The ADSR and GAIN texts look
 * their times up in the rate tables and share duration_text for the wording.
 */
#include "player/inspector_text.h"

#include <cstdio>

#include "apu/registers.h"
#include "dsp/envelope_times.h"
#include "dsp/sound.h"

using namespace dspreg;

std::string duration_text(uint32_t ms)
{
    char buf[16];
    if (ms == 0xFFFFFFFFu)
        return "INF";
    // The limits are tested before rounding: 1200 gives "1.2S", 38000 gives "38S", and 9960 still
    // takes the middle form as "10.0S".
    if (ms < 1000)
        snprintf(buf, sizeof buf, "%uMS", ms);
    else if (ms < 10000)
        snprintf(buf, sizeof buf, "%.1fS", ms / 1000.0);
    else
        snprintf(buf, sizeof buf, "%uS", (ms + 500) / 1000);
    return buf;
}

std::string adsr_text(uint8_t adsr1, uint8_t adsr2)
{
    const uint32_t a = AttackRate[adsr1 & ADSR1_ATTACK];
    const uint32_t d = DecayRate[(adsr1 & ADSR1_DECAY) >> 4];
    const uint32_t s = SustainRate[adsr2 & ADSR2_SUSTAIN_RATE];
    // The field holds 0 to 7 and means one to eight eighths: $80 gives 4 + 1, shown as "5/8".
    const int level = ((adsr2 & ADSR2_SUSTAIN_LEVEL) >> 5) + 1;
    return "A " + duration_text(a) + " D " + duration_text(d) + " SL " + std::to_string(level) +
           "/8 SR " + duration_text(s);
}

std::string gain_text(uint8_t gain)
{
    char buf[24];
    if (!(gain & GAIN_MODE)) {
        snprintf(buf, sizeof buf, "GAIN DIRECT %02X", gain & GAIN_LEVEL);
        return buf;
    }
    const int rate = gain & GAIN_RATE;
    const bool up = (gain & GAIN_INCREASE) != 0, curved = (gain & GAIN_CURVED) != 0;
    const char *kind = up ? (curved ? "BENT+" : "LIN+") : (curved ? "EXP-" : "LIN-");
    // Only the curved fall has its own table; the bent rise and both linear forms share
    // IncreaseRate.
    const uint32_t ms = (!up && curved) ? DecreaseRateExp[rate] : IncreaseRate[rate];
    return std::string("GAIN ") + kind + " " + duration_text(ms);
}

std::string envelope_registers_text(uint8_t adsr1, uint8_t adsr2, uint8_t gain)
{
    return (adsr1 & ADSR1_ENABLE) ? adsr_text(adsr1, adsr2) : gain_text(gain);
}

std::string flg_text(uint8_t flg)
{
    std::string t;
    if (flg & FLG_RESET)
        t += "RESET ";
    if (flg & FLG_MUTE)
        t += "MUTE ";
    if (flg & FLG_ECHO_OFF)
        t += "ECHO OFF ";
    if (t.empty())
        return "-";
    // Drops the last word's trailing space; the return above keeps pop_back off an empty string.
    t.pop_back();
    return t;
}

int noise_rate_hz(uint8_t flg) { return NoiseFreq[flg & FLG_NOISE_RATE]; }

echo_region echo_region_of(uint8_t esa, uint8_t edl)
{
    const uint32_t steps = edl & EDL_DELAY;
    // ESA $D0 with EDL 5 gives $2800 bytes, $D000 to $F7FF.
    return {uint16_t(esa << 8), steps ? steps * 0x800 : 4};
}

int echo_delay_ms(const echo_region &r) { return int(r.bytes / 0x800 * 16); }

echo_overlap find_echo_overlap(const echo_region &r, const uint8_t *exec, const uint8_t *sample)
{
    echo_overlap o;
    for (uint32_t i = 0; i < r.bytes; i++) {
        // Wraps past $FFFF to $0000, so first can be numerically above last; both arrays need 64K
        // entries.
        const uint16_t a = uint16_t(r.start + i);
        const bool c = exec[a] != 0, s = sample[a] != 0;
        if (!c && !s)
            continue;
        if (!o.found)
            o.first = a;
        o.found = true;
        o.last = a;
        o.code = o.code || c;
        o.samples = o.samples || s;
    }
    return o;
}

// Meant for an overlap that was found: with neither kind set the text would still say SAMPLES.
std::string echo_overlap_text(const echo_overlap &o)
{
    char buf[48];
    const char *what = o.code && o.samples ? "CODE+SMP" : o.code ? "CODE" : "SAMPLES";
    snprintf(buf, sizeof buf, "ECHO OVER %s $%04X-$%04X", what, o.first, o.last);
    return buf;
}

std::string voice_digits(uint8_t voices)
{
    std::string t(8, '.');
    for (int v = 0; v < 8; v++)
        if (voices & (1u << v))
            t[size_t(v)] = char('0' + v);
    return t;
}
