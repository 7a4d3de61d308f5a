// The DSP's 32 steps per sample: which stage of which voice, which echo and
// which global step runs in each SPC700 cycle of the window. The table is
// the hardware's schedule; the runners below expand it at compile time:
// a whole window as one straight run, and part of one as a switch that
// enters at any step and stops after any.
#include "dsp/hw_echo_stages.h"
#include "dsp/hw_voice_stages.h"

#include <utility>

namespace {

enum Stage : uint8_t {
    NONE,
    S1, S2, S3, S3A, S3B, S3C, S4, S5, S6, S7, S8, S9,
    E22, E23, E24, E25, E26, E27, E28, E29, E30,
    G27, G28, G29, G30,
};

struct Op {
    Stage stage;
    int8_t voice;
};

constexpr int OPS_PER_STEP = 4;

// Within a step the operations run from left to right. S3 is S3a, S3b and
// S3c together; voice 0 has its three parts in steps 22, 25 and 30.
constexpr Op SCHEDULE[32][OPS_PER_STEP] = {
    /*  0 */ {{S5, 0}, {S2, 1}},
    /*  1 */ {{S6, 0}, {S3, 1}},
    /*  2 */ {{S7, 0}, {S4, 1}, {S1, 3}},
    /*  3 */ {{S8, 0}, {S5, 1}, {S2, 2}},
    /*  4 */ {{S9, 0}, {S6, 1}, {S3, 2}},
    /*  5 */ {{S7, 1}, {S4, 2}, {S1, 4}},
    /*  6 */ {{S8, 1}, {S5, 2}, {S2, 3}},
    /*  7 */ {{S9, 1}, {S6, 2}, {S3, 3}},
    /*  8 */ {{S7, 2}, {S4, 3}, {S1, 5}},
    /*  9 */ {{S8, 2}, {S5, 3}, {S2, 4}},
    /* 10 */ {{S9, 2}, {S6, 3}, {S3, 4}},
    /* 11 */ {{S7, 3}, {S4, 4}, {S1, 6}},
    /* 12 */ {{S8, 3}, {S5, 4}, {S2, 5}},
    /* 13 */ {{S9, 3}, {S6, 4}, {S3, 5}},
    /* 14 */ {{S7, 4}, {S4, 5}, {S1, 7}},
    /* 15 */ {{S8, 4}, {S5, 5}, {S2, 6}},
    /* 16 */ {{S9, 4}, {S6, 5}, {S3, 6}},
    /* 17 */ {{S1, 0}, {S7, 5}, {S4, 6}},
    /* 18 */ {{S8, 5}, {S5, 6}, {S2, 7}},
    /* 19 */ {{S9, 5}, {S6, 6}, {S3, 7}},
    /* 20 */ {{S1, 1}, {S7, 6}, {S4, 7}},
    /* 21 */ {{S8, 6}, {S5, 7}, {S2, 0}},
    /* 22 */ {{S3A, 0}, {S9, 6}, {S6, 7}, {E22, -1}},
    /* 23 */ {{S7, 7}, {E23, -1}},
    /* 24 */ {{S8, 7}, {E24, -1}},
    /* 25 */ {{S3B, 0}, {S9, 7}, {E25, -1}},
    /* 26 */ {{E26, -1}},
    /* 27 */ {{G27, -1}, {E27, -1}},
    /* 28 */ {{G28, -1}, {E28, -1}},
    /* 29 */ {{G29, -1}, {E29, -1}},
    /* 30 */ {{G30, -1}, {S3C, 0}, {E30, -1}},
    /* 31 */ {{S4, 0}, {S1, 2}},
};

template <int T, int I>
__attribute__((always_inline)) inline void run_op()
{
    using namespace hw_stage;
    constexpr Op op = SCHEDULE[T][I];
    constexpr int v = op.voice;
    if constexpr (op.stage == S1) s1(v);
    else if constexpr (op.stage == S2) s2(v);
    else if constexpr (op.stage == S3) { s3a(v); s3b(v); s3c(v); }
    else if constexpr (op.stage == S3A) s3a(v);
    else if constexpr (op.stage == S3B) s3b(v);
    else if constexpr (op.stage == S3C) s3c(v);
    else if constexpr (op.stage == S4) s4(v);
    else if constexpr (op.stage == S5) s5(v);
    else if constexpr (op.stage == S6) s6(v);
    else if constexpr (op.stage == S7) s7(v);
    else if constexpr (op.stage == S8) s8(v);
    else if constexpr (op.stage == S9) s9(v);
    else if constexpr (op.stage == E22) e22();
    else if constexpr (op.stage == E23) e23();
    else if constexpr (op.stage == E24) e24();
    else if constexpr (op.stage == E25) e25();
    else if constexpr (op.stage == E26) e26();
    else if constexpr (op.stage == E27) e27();
    else if constexpr (op.stage == E28) e28();
    else if constexpr (op.stage == E29) e29();
    else if constexpr (op.stage == E30) e30();
    else if constexpr (op.stage == G27) g27();
    else if constexpr (op.stage == G28) g28();
    else if constexpr (op.stage == G29) g29();
    else if constexpr (op.stage == G30) g30();
}

template <int T, size_t... I>
__attribute__((always_inline)) inline void run_step_ops(std::index_sequence<I...>)
{
    (run_op<T, int(I)>(), ...);
}

template <int T>
__attribute__((always_inline)) inline void run_step_inline()
{
    run_step_ops<T>(std::make_index_sequence<OPS_PER_STEP>());
}

template <size_t... T>
__attribute__((always_inline)) inline void run_steps_inline(std::index_sequence<T...>)
{
    (run_step_inline<int(T)>(), ...);
}

// Steps 0..31 in one run: the same operations in the same order as 32
// single steps. The hot bodies start on a cache line: otherwise their speed
// moves by up to a tenth with whatever the link puts before them.
__attribute__((aligned(64))) void run_window()
{
    run_steps_inline(std::make_index_sequence<32>());
}

// Runs n < 32 steps from step `from`, within one window and into the next;
// returns the step after the last one run.
__attribute__((aligned(64))) int run_part(int from, uint32_t n)
{
    switch (from) {
#define HW_STEP_CASE(T)                                                                            \
    case T:                                                                                        \
        if (n-- == 0)                                                                              \
            return T;                                                                              \
        run_step_inline<T>();                                                                      \
        [[fallthrough]];
        HW_STEP_CASE(0) HW_STEP_CASE(1) HW_STEP_CASE(2) HW_STEP_CASE(3)
        HW_STEP_CASE(4) HW_STEP_CASE(5) HW_STEP_CASE(6) HW_STEP_CASE(7)
        HW_STEP_CASE(8) HW_STEP_CASE(9) HW_STEP_CASE(10) HW_STEP_CASE(11)
        HW_STEP_CASE(12) HW_STEP_CASE(13) HW_STEP_CASE(14) HW_STEP_CASE(15)
        HW_STEP_CASE(16) HW_STEP_CASE(17) HW_STEP_CASE(18) HW_STEP_CASE(19)
        HW_STEP_CASE(20) HW_STEP_CASE(21) HW_STEP_CASE(22) HW_STEP_CASE(23)
        HW_STEP_CASE(24) HW_STEP_CASE(25) HW_STEP_CASE(26) HW_STEP_CASE(27)
        HW_STEP_CASE(28) HW_STEP_CASE(29) HW_STEP_CASE(30) HW_STEP_CASE(31)
#undef HW_STEP_CASE
    default:
        break;
    }
    // Past step 31: the rest from step 0 of the next window.
    return n ? run_part(0, n) : 0;
}

} // namespace

uint64_t KelHwDspClock = 0;

void KelHwDspRunSteps(uint32_t n)
{
    HwDspState &s = HwDsp;
    KelHwDspClock += n;
    hw_marks_check_epoch();
    // The rest of a window begun, whole windows, the start of the last.
    if (s.step != 0) {
        const uint32_t rest = 32u - s.step;
        const uint32_t k = n < rest ? n : rest;
        s.step = uint8_t(run_part(s.step, k) & 31);
        n -= k;
    }
    for (; n >= 32; n -= 32)
        run_window();
    if (n)
        s.step = uint8_t(run_part(0, n));
}
