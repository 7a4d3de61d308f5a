// The note-event feed: key events in the hardware model on the sample in
// which the DSP keys the voice (checked against the key-on delay's silent
// samples), the sound unchanged with the feed on, nothing logged while it
// is off, and a ring that fills without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "apu/apu.h"
#include "apu/registers.h"
#include "notes_fixture.h"
#include "spc/spc.h"
#include "spc/spc_accurate.h"
#include "spc/spc_events.h"
#include "spc_load_fixture.h"
#include "temp_dir.h"

namespace {

using namespace dspreg;

std::vector<SpcEvent> drain_all()
{
    std::vector<SpcEvent> all, chunk(1024);
    for (;;) {
        const size_t n = SPC_events_drain(chunk.data(), chunk.size());
        all.insert(all.end(), chunk.begin(), chunk.begin() + long(n));
        if (n < chunk.size())
            return all;
    }
}

class Events : public ::testing::Test {
protected:
    TempDir tmp{"events"};
    void TearDown() override
    {
        SPC_events_enable(false);
        SpcConfig cfg;
        SPC_init(&cfg);
    }
    void start(bool accurate, bool events, const fixture::Spc &tune)
    {
        SpcConfig cfg;
        cfg.accurate = accurate ? 1 : 0;
        SPC_init(&cfg);
        SPC_events_enable(events);
        load_spc_file(tmp.path, tune);
    }
    std::vector<int16_t> update(int batches)
    {
        std::vector<int16_t> out(size_t(batches) * 2 * 441);
        for (int b = 0; b < batches; b++)
            SPC_update(reinterpret_cast<uint8_t *>(out.data() + size_t(b) * 2 * 441));
        return out;
    }
};

TEST_F(Events, HardwareKeyOnsLandOnTheSampleTheDspKeysThem)
{
    start(true, true, notes_fixture::tune());
    // ENVX after every sample, for voices 0 and 1.
    const int samples = 35 * notes_fixture::TICK_SAMPLES;
    std::vector<uint8_t> envx[2];
    std::vector<SpcEvent> events;
    int16_t frame[2];
    for (int i = 0; i < samples; i++) {
        SPC_run_accurate(frame, 1);
        for (int v = 0; v < 2; v++)
            envx[v].push_back(APU.DSPRAM[voice(v, ENVX)]);
        const std::vector<SpcEvent> got = drain_all();
        events.insert(events.end(), got.begin(), got.end());
    }
    int keyed = 0;
    int64_t parity[2] = {-1, -1};
    for (const SpcEvent &e : events) {
        if (e.kind != SPC_EVENT_KEY_ON)
            continue;
        ASSERT_LT(e.voice, 2);
        ASSERT_LT(e.time + 7, uint64_t(samples));
        keyed++;
        // The keying sample (k = 0) still has the old sound; the five of
        // the delay read 0; the fastest attack shows at k = 6.
        // Voice 0 writes ENVX back early in the next window, so its
        // register shows sample k after window k + 1.
        const std::vector<uint8_t> &x = envx[e.voice];
        const uint64_t at = e.time + (e.voice == 0 ? 1 : 0);
        for (uint64_t k = 1; k <= 5; k++)
            EXPECT_EQ(x[at + k], 0) << "voice " << int(e.voice) << " at " << e.time << " + " << k;
        EXPECT_GT(x[at + 6], 0) << "voice " << int(e.voice) << " at " << e.time;
        // Polls come every other sample: a voice's key-ons share a parity.
        if (parity[e.voice] < 0)
            parity[e.voice] = int64_t(e.time % 2);
        EXPECT_EQ(int64_t(e.time % 2), parity[e.voice]) << "voice " << int(e.voice);
    }
    ASSERT_EQ(keyed, 6);
    // The retrigger at tick 28 keys a sounding voice: its old sound is
    // still there in the keying sample.
    const SpcEvent &last_on =
        *std::find_if(events.rbegin(), events.rend(), [](const SpcEvent &e) {
            return e.kind == SPC_EVENT_KEY_ON;
        });
    EXPECT_GT(envx[0][last_on.time + (last_on.voice == 0 ? 1 : 0)], 0);
}

TEST_F(Events, SoundIsTheSameWithTheFeedOnAndNothingIsLoggedWhileOff)
{
    for (bool accurate : {false, true}) {
        SCOPED_TRACE(accurate ? "accurate" : "default");
        start(accurate, false, notes_fixture::tune());
        const std::vector<int16_t> off = update(40);
        EXPECT_TRUE(drain_all().empty());
        start(accurate, true, notes_fixture::tune());
        const std::vector<int16_t> on = update(40);
        EXPECT_EQ(on, off);
        const std::vector<SpcEvent> events = drain_all();
        EXPECT_FALSE(events.empty());
        EXPECT_TRUE(std::is_sorted(events.begin(), events.end(),
                                   [](const SpcEvent &a, const SpcEvent &b) { return a.time < b.time; }));
        // The hardware run goes ahead of the output by the resampler's delay.
        if (accurate)
            EXPECT_EQ(SPC_events_now(), spc_accurate_cycles / SPC_CYCLES_PER_SAMPLE);
        else
            EXPECT_EQ(SPC_events_now(), 40u * 320u);
    }
}

TEST_F(Events, ALoadStartsAFreshFeedWithTheSnapshotsKeyOns)
{
    fixture::Spc keyed = notes_fixture::silent_tune();
    keyed.dsp(KON) = 0x05;
    for (bool accurate : {false, true}) {
        SCOPED_TRACE(accurate ? "accurate" : "default");
        start(accurate, true, notes_fixture::tune());
        update(20);
        load_spc_file(tmp.path, keyed);
        EXPECT_EQ(SPC_events_now(), 0u);
        EXPECT_EQ(SPC_events_start_registers()[KON], 0x05);
        update(1);
        const std::vector<SpcEvent> events = drain_all();
        ASSERT_EQ(events.size(), 2u);
        for (size_t i = 0; i < 2; i++) {
            EXPECT_EQ(events[i].kind, SPC_EVENT_KEY_ON);
            EXPECT_EQ(events[i].voice, i ? 2 : 0);
            EXPECT_LE(events[i].time, 2u); // at the load, or the DSP's first poll
        }
        EXPECT_EQ(SPC_events_keyed(), 0x05);
    }
}

TEST_F(Events, AFullRingKeepsTheNewestAndCountsWhatItDropped)
{
    // A program that flips voice 0's volume as fast as it can.
    fixture::Spc s = notes_fixture::silent_tune();
    s.code(0x0400, {
        0x8F, 0x00, 0xF2, // MOV $F2,#VOLL
        0xE8, 0x00,       // MOV A,#0
        0x48, 0xFF,       // EOR A,#$FF
        0xC4, 0xF3,       // MOV $F3,A
        0x2F, 0xFA,       // BRA back to the EOR
    });
    for (bool accurate : {false, true}) {
        SCOPED_TRACE(accurate ? "accurate" : "default");
        start(accurate, true, s);
        update(60);
        EXPECT_GT(SPC_events_dropped(), 0u);
        const std::vector<SpcEvent> events = drain_all();
        ASSERT_EQ(events.size(), size_t(SPC_EVENT_RING));
        // The ring keeps the newest, up to now; each write flips the value.
        EXPECT_GT(events.front().time, 0u);
        EXPECT_GE(events.back().time + 2, SPC_events_now());
        for (size_t i = 1; i < events.size(); i++) {
            ASSERT_EQ(events[i].kind, SPC_EVENT_WRITE);
            ASSERT_EQ(events[i].value, uint8_t(~events[i - 1].value));
            ASSERT_GE(events[i].time, events[i - 1].time);
        }
        update(4);
        EXPECT_FALSE(drain_all().empty()) << "drained, the ring takes events again";
    }
}

} // namespace
