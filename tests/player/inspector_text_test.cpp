// The voice inspector's texts: envelope times from the rate tables, GAIN
// modes, FLG, the echo region and where it covers code or samples.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/inspector_text.h"

TEST(InspectorText, Durations)
{
    EXPECT_EQ(duration_text(0), "0MS");
    EXPECT_EQ(duration_text(999), "999MS");
    EXPECT_EQ(duration_text(1200), "1.2S");
    EXPECT_EQ(duration_text(9400), "9.4S");
    EXPECT_EQ(duration_text(38000), "38S");
    EXPECT_EQ(duration_text(0xFFFFFFFFu), "INF");
}

TEST(InspectorText, EnvelopeRegisters)
{
    struct {
        uint8_t adsr1, adsr2, gain;
        const char *text;
    } cases[] = {
        {0x8F, 0xE0, 0x00, "A 1MS D 1.2S SL 8/8 SR INF"},
        {0x80, 0x01, 0x00, "A 4.1S D 1.2S SL 1/8 SR 38S"},
        {0xFA, 0x3F, 0x00, "A 40MS D 37MS SL 2/8 SR 18MS"},
        {0x0F, 0xE0, 0x7F, "GAIN DIRECT 7F"},       // ADSR off: GAIN decides
        {0x00, 0x00, 0x30, "GAIN DIRECT 30"},
        {0x00, 0x00, 0xC0, "GAIN LIN+ INF"},        // rate 0 never moves
        {0x00, 0x00, 0xDF, "GAIN LIN+ 2MS"},
        {0x00, 0x00, 0xF3, "GAIN BENT+ 64MS"},
        {0x00, 0x00, 0x8A, "GAIN LIN- 510MS"},
        {0x00, 0x00, 0xA1, "GAIN EXP- 38S"},
        {0x00, 0x00, 0xBF, "GAIN EXP- 18MS"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(envelope_registers_text(c.adsr1, c.adsr2, c.gain), c.text)
            << std::hex << int(c.adsr1) << " " << int(c.gain);
}

TEST(InspectorText, FlagsAndNoise)
{
    EXPECT_EQ(flg_text(0x00), "-");
    EXPECT_EQ(flg_text(0xE0), "RESET MUTE ECHO OFF");
    EXPECT_EQ(flg_text(0x20), "ECHO OFF");
    EXPECT_EQ(flg_text(0x5F), "MUTE");
    EXPECT_EQ(noise_rate_hz(0x00), 0);
    EXPECT_EQ(noise_rate_hz(0x1F), 32000);
    EXPECT_EQ(noise_rate_hz(0xE1), 16);
}

TEST(InspectorText, EchoRegion)
{
    echo_region r = echo_region_of(0xD0, 0x03);
    EXPECT_EQ(r.start, 0xD000);
    EXPECT_EQ(r.bytes, 3u * 2048);
    EXPECT_EQ(r.last(), 0xE7FF);
    EXPECT_EQ(echo_delay_ms(r), 48);
    // EDL 0 is one 4-byte sample; the upper bits of EDL are ignored.
    r = echo_region_of(0x40, 0xF0);
    EXPECT_EQ(r.bytes, 4u);
    EXPECT_EQ(r.last(), 0x4003);
    EXPECT_EQ(echo_delay_ms(r), 0);
    EXPECT_EQ(echo_delay_ms(echo_region_of(0, 15)), 240);
    // A region past $FFFF goes on at $0000.
    r = echo_region_of(0xF8, 0x0F);
    EXPECT_EQ(r.last(), uint16_t(0xF800 + 15 * 2048 - 1));
}

TEST(InspectorText, EchoOverlap)
{
    std::vector<uint8_t> exec(0x10000, 0), sample(0x10000, 0);
    const echo_region r = echo_region_of(0xF8, 0x02); // $F800-$07FF, wrapping
    EXPECT_FALSE(find_echo_overlap(r, exec.data(), sample.data()).found);

    exec[0xF7FF] = 1;   // just before the region
    exec[0x0800] = 1;   // just after it
    EXPECT_FALSE(find_echo_overlap(r, exec.data(), sample.data()).found);

    exec[0xF900] = 64;  // code inside, faded
    echo_overlap o = find_echo_overlap(r, exec.data(), sample.data());
    ASSERT_TRUE(o.found);
    EXPECT_TRUE(o.code);
    EXPECT_FALSE(o.samples);
    EXPECT_EQ(o.first, 0xF900);
    EXPECT_EQ(o.last, 0xF900);
    EXPECT_EQ(echo_overlap_text(o), "ECHO OVER CODE $F900-$F900");

    sample[0x0123] = 1; // a sample byte past the wrap: last in the region's order
    o = find_echo_overlap(r, exec.data(), sample.data());
    EXPECT_TRUE(o.code && o.samples);
    EXPECT_EQ(o.first, 0xF900);
    EXPECT_EQ(o.last, 0x0123);
    EXPECT_EQ(echo_overlap_text(o), "ECHO OVER CODE+SMP $F900-$0123");

    exec[0xF900] = 0;
    o = find_echo_overlap(r, exec.data(), sample.data());
    EXPECT_EQ(echo_overlap_text(o), "ECHO OVER SAMPLES $0123-$0123");
}

TEST(InspectorText, VoiceDigits)
{
    EXPECT_EQ(voice_digits(0x00), "........");
    EXPECT_EQ(voice_digits(0x09), "0..3....");
    EXPECT_EQ(voice_digits(0xFF), "01234567");
}
