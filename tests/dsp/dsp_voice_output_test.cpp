// Voices left out of the output, and per-voice stems, on the demo tune
// (eight voices, echo, noise and pitch modulation).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apu/access_marks.h"
#include "apu/apu.h"
#include "dsp/sound_internal.h"
#include "spc/spc.h"

namespace {

const std::string kDemo = std::string(AURALENS_BUILD_DIR) + "/auralens-demo.spc";

bool have_demo()
{
    FILE *f = fopen(kDemo.c_str(), "rb");
    if (f)
        fclose(f);
    return f != nullptr;
}

template <typename T> void add_bytes(std::vector<uint8_t> &v, const T &x)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&x);
    v.insert(v.end(), p, p + sizeof x);
}

// Everything a batch can change except the output.
std::vector<uint8_t> state()
{
    std::vector<uint8_t> s;
    add_bytes(s, SoundData);
    add_bytes(s, so);
    add_bytes(s, Echo);
    add_bytes(s, Loop);
    add_bytes(s, Z);
    add_bytes(s, wave);
    add_bytes(s, APU);
    add_bytes(s, APURegisters);
    add_bytes(s, used2);
    s.insert(s.end(), IAPU.RAM, IAPU.RAM + 0x10000);
    s.insert(s.end(), memsurface_data, memsurface_data + MEMSURFACE_BYTES);
    const uint32_t pc = uint32_t(IAPU.PCPtr - IAPU.RAM);
    add_bytes(s, pc);
    return s;
}

class VoiceOutput : public ::testing::Test {
protected:
    int batch_bytes = 0;
    void SetUp() override
    {
        if (!have_demo())
            GTEST_SKIP() << "no demo tune at " << kDemo;
    }
    void TearDown() override
    {
        KelSetVoiceOutputMask(0xFF);
        KelCaptureVoiceOutput(false);
    }
    // A load leaves voice fields that a key-on overwrites as the last run
    // left them; restart copies the synthesiser as the first load left it,
    // so two runs start alike to the byte.
    SSoundData sound_at_load;
    SSoundOutput out_at_load;
    void load(int echo, bool restart = false)
    {
        SpcConfig c;
        c.echo = echo;
        batch_bytes = SPC_init(&c);
        ASSERT_EQ(SPC_load(kDemo.c_str()), 1);
        if (restart) {
            SoundData = sound_at_load;
            so = out_at_load;
        } else {
            sound_at_load = SoundData;
            out_at_load = so;
        }
        memset(wave, 0, sizeof wave);
        memset(Echo, 0, sizeof Echo);
        memset(Loop, 0, sizeof Loop);
        Z = 0;
        memsurface_marks_dropped();
        memset(memsurface_data, 0, MEMSURFACE_BYTES);
        memset(used2, 0, sizeof used2);
        last_pc = 0xFFFFFFFF;
    }
    std::vector<int16_t> batch()
    {
        std::vector<int16_t> out(size_t(batch_bytes) / 2);
        SPC_update(reinterpret_cast<uint8_t *>(out.data()));
        return out;
    }
};

} // namespace

TEST_F(VoiceOutput, MutingChangesOnlyTheOutput)
{
    // Voices toggled on and off along the way; after every batch the whole
    // sound unit (envelopes, ENDX, echo line, RAM, marks) must equal that of
    // a run that hears everything.
    const uint8_t masks[] = {0xFF, 0xFE, 0x00, 0x5A, 0x80, 0xFF, 0x01, 0xF7};
    for (int echo = 0; echo <= 1; echo++) {
        std::vector<std::vector<uint8_t>> states;
        std::vector<std::vector<int16_t>> outs;
        load(echo);
        for (int b = 0; b < 400; b++) {
            outs.push_back(batch());
            states.push_back(state());
        }
        load(echo, true);
        int differing = 0;
        for (int b = 0; b < 400; b++) {
            KelSetVoiceOutputMask(masks[(b / 50) % 8]);
            std::vector<int16_t> out = batch();
            ASSERT_TRUE(state() == states[size_t(b)]) << "batch " << b << " echo " << echo;
            if (KelVoiceOutputMask == 0xFF)
                ASSERT_EQ(out, outs[size_t(b)]) << "batch " << b;
            else if (out != outs[size_t(b)])
                differing++;
        }
        KelSetVoiceOutputMask(0xFF);
        // 300 muted batches, most of them with sound in the muted voices.
        EXPECT_GT(differing, 200) << "echo " << echo;
    }
}

TEST_F(VoiceOutput, CapturingLeavesTheOutputAlone)
{
    load(1);
    std::vector<std::vector<int16_t>> plain;
    for (int b = 0; b < 300; b++)
        plain.push_back(batch());
    load(1, true);
    KelCaptureVoiceOutput(true);
    for (int b = 0; b < 300; b++) {
        std::vector<int16_t> out = batch();
        ASSERT_EQ(out, plain[size_t(b)]) << "batch " << b;
    }
}

TEST_F(VoiceOutput, MutedOutputIsTheHeardVoicesAlone)
{
    // Without echo, the output is the heard voices' dry sum after the main
    // volume, as captured voice by voice.
    load(0);
    KelCaptureVoiceOutput(true);
    const uint8_t masks[] = {0x01, 0x02, 0x81, 0xF0, 0x00};
    size_t nonzero = 0;
    for (int b = 0; b < 500; b++) {
        const uint8_t mask = masks[(b / 100) % 5];
        KelSetVoiceOutputMask(mask);
        std::vector<int16_t> out = batch();
        for (size_t i = 0; i < out.size(); i++) {
            int32_t sum = 0;
            for (int v = 0; v < 8; v++)
                if ((mask >> v) & 1)
                    sum += VoiceMix[v][i];
            const int32_t want = clamp16(div128(wmul(sum, SoundData.main_vol[i & 1])));
            ASSERT_EQ(out[i], want) << "batch " << b << " value " << i;
            nonzero += out[i] != 0;
        }
    }
    EXPECT_GT(nonzero, 10000u);
}

TEST_F(VoiceOutput, StemsAddUpToTheMix)
{
    for (int echo = 0; echo <= 1; echo++) {
        for (uint8_t mask : {uint8_t(0xFF), uint8_t(0x6D)}) {
            load(echo);
            KelCaptureVoiceOutput(true);
            KelSetVoiceOutputMask(mask);
            size_t checked = 0, clipped = 0;
            std::vector<size_t> voice_energy(9, 0);
            for (int b = 0; b < 600; b++) {
                std::vector<int16_t> out = batch();
                const int n = int(out.size());
                std::vector<int16_t> stems(size_t(9 * n));
                KelVoiceStems(out.data(), n, stems.data());
                for (int i = 0; i < n; i++) {
                    int32_t sum = 0;
                    for (int s = 0; s < 9; s++) {
                        sum += stems[size_t(s * n + i)];
                        voice_energy[size_t(s)] += stems[size_t(s * n + i)] != 0;
                    }
                    if (out[i] == 32767 || out[i] == -32768) {
                        clipped++;
                        continue;
                    }
                    ASSERT_EQ(sum, out[i]) << "echo " << echo << " batch " << b << " value " << i;
                    checked++;
                }
            }
            EXPECT_GT(checked, 500000u);
            EXPECT_LT(clipped, checked / 100);
            for (int v = 0; v < 8; v++) {
                if ((mask >> v) & 1)
                    continue;
                EXPECT_EQ(voice_energy[size_t(v)], 0u) << "muted voice " << v << " has a stem";
            }
            // Only with echo on does the rest stem carry the echo return.
            if (echo)
                EXPECT_GT(voice_energy[8], 100000u);
            else
                EXPECT_EQ(voice_energy[8], 0u);
        }
    }
}

TEST_F(VoiceOutput, AVoiceStemIsThatVoiceWithinOneStep)
{
    // Each stem differs from its voice alone after the main volume only by
    // where the truncation falls.
    load(0);
    KelCaptureVoiceOutput(true);
    for (int b = 0; b < 300; b++) {
        std::vector<int16_t> out = batch();
        const int n = int(out.size());
        std::vector<int16_t> stems(size_t(9 * n));
        KelVoiceStems(out.data(), n, stems.data());
        for (int v = 0; v < 8; v++)
            for (int i = 0; i < n; i++) {
                const int32_t alone = div128(wmul(VoiceMix[v][i], SoundData.main_vol[i & 1]));
                ASSERT_LE(std::abs(stems[size_t(v * n + i)] - alone), 1)
                    << "voice " << v << " batch " << b << " value " << i;
            }
    }
}
