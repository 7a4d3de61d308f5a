// The renderer's output is fixed byte for byte: every WAV, mask and summary
// line of the demo tune and the test tunes is compared with recorded
// checksums; the hardware-timed mode's (--accurate) with checksums of a run
// that matches the hardware's renders sample for sample.
//
// To see the sums of another renderer build, point AURALENS_RENDER at it;
// failures print the line to put in the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "player_fixture.h"
#include "temp_dir_fixture.h"
#include "run_command.h"
#include "spc_fixture.h"
#include "wait_loop_fixture.h"

namespace {

uint64_t fnv1a(const std::string &bytes)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string hex(uint64_t v)
{
    char buf[20];
    snprintf(buf, sizeof buf, "%016llx", (unsigned long long)v);
    return buf;
}

std::string renderer()
{
    const char *over = getenv("AURALENS_RENDER");
    return over && *over ? over : std::string(AURALENS_BUILD_DIR) + "/auralens-render";
}

struct Expected {
    const char *tune;
    const char *options;
    const char *wav, *mask, *summary;
};

// The recorded checksums, one line per tune and option set.
const Expected kExpected[] = {
#include "render_checksums.inc"
};

class RenderChecksum : public TempDirTest {
protected:
    // Renders every option set of one tune and compares the three sums.
    void check(const std::string &tune, const std::string &spc, const std::string &seconds)
    {
        int seen = 0;
        for (const Expected &e : kExpected) {
            if (tune != e.tune)
                continue;
            seen++;
            const std::string wav = dir + "/out.wav", mask = dir + "/out.msk";
            const command_result r = run_command(
                shell_quote(renderer()) + " --seconds " + seconds + " " + e.options +
                " --mask " + shell_quote(mask) + " " + shell_quote(spc) + " " +
                shell_quote(wav));
            ASSERT_EQ(r.status, 0) << tune << " " << e.options;
            const std::string w = hex(fnv1a(read_file(wav))), m = hex(fnv1a(read_file(mask))),
                              s = hex(fnv1a(r.out));
            EXPECT_TRUE(w == e.wav && m == e.mask && s == e.summary)
                << "now: {\"" << tune << "\", \"" << e.options << "\", \"" << w << "\", \"" << m
                << "\", \"" << s << "\"},\n"
                << "summary: " << r.out;
        }
        EXPECT_EQ(seen, 5) << "every tune is checked with echo and interpolation on and off, "
                              "and in the hardware-timed mode";
    }
    std::string save(const fixture::Spc &spc, const std::string &name)
    {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(spc.save(path));
        return path;
    }
};

TEST_F(RenderChecksum, DemoTune)
{
    const std::string demo = std::string(AURALENS_BUILD_DIR) + "/auralens-demo.spc";
    const std::string bytes = read_file(demo);
    ASSERT_FALSE(bytes.empty()) << "auralens-demo.spc was not generated";
    // Sums of the output mean nothing for a different input.
    ASSERT_EQ(hex(fnv1a(bytes)), "25f64499b2ec8d94")
        << "the demo tune itself changed; take new sums with the renderer before the change";
    check("demo", demo, "90");
}

TEST_F(RenderChecksum, SquareTune)
{
    check("square", save(fixture::square_tune(), "square.spc"), "12");
}

TEST_F(RenderChecksum, TimerMarchTune)
{
    player_fixture::spc_options o;
    o.title = "March";
    o.program = player_fixture::TIMER_MARCH;
    const std::string path = dir + "/march.spc";
    player_fixture::write_spc(path, o);
    check("march", path, "12");
}

TEST_F(RenderChecksum, WaitKindsTune)
{
    check("wait_kinds", save(wait_fixture::wait_kinds_tune(), "kinds.spc"), "12");
}

TEST_F(RenderChecksum, TimerTwoPortTune)
{
    check("timer2_port", save(wait_fixture::timer2_port_tune(), "t2.spc"), "12");
}

TEST_F(RenderChecksum, RewriteReturnTune)
{
    check("rewrite_return", save(wait_fixture::rewrite_return_tune(), "rr.spc"), "12");
}

// The eight real tunes of the shared folder, each driver waiting its own
// way; skipped when the folder is absent.
const Expected kRealTunes[] = {
#include "render_checksums_real.inc"
};

TEST_F(RenderChecksum, RealTunes)
{
    const std::string renders = std::string(AURALENS_SHARED_DIR) + "/hardware/renders/";
    if (read_file(renders + "alttp-title.spc").empty())
        GTEST_SKIP() << "no real tunes in " << renders;
    for (const Expected &e : kRealTunes) {
        const std::string spc = renders + e.tune + ".spc";
        ASSERT_FALSE(read_file(spc).empty()) << spc;
        const std::string wav = dir + "/out.wav", mask = dir + "/out.msk";
        const command_result r =
            run_command(shell_quote(renderer()) + " --seconds 30 " + e.options + " --mask " +
                        shell_quote(mask) + " " + shell_quote(spc) + " " + shell_quote(wav));
        ASSERT_EQ(r.status, 0) << e.tune << " " << e.options;
        const std::string w = hex(fnv1a(read_file(wav))), m = hex(fnv1a(read_file(mask))),
                          s = hex(fnv1a(r.out));
        EXPECT_TRUE(w == e.wav && m == e.mask && s == e.summary)
            << "now: {\"" << e.tune << "\", \"" << e.options << "\", \"" << w << "\", \"" << m
            << "\", \"" << s << "\"},\n"
            << "summary: " << r.out;
    }
}

} // namespace
