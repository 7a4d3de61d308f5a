// Hot passes built a second time for processors with 256-bit integer
// vectors, chosen once at start.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__)
#define KEL_HAS_WIDE 1
#else
#define KEL_HAS_WIDE 0
#endif

// The parts of a pass built twice go whole into each build, so that each
// is vectorized for its own processor.
#if defined(__GNUC__)
#define KEL_WIDE_INLINE inline __attribute__((always_inline))
#else
#define KEL_WIDE_INLINE inline
#endif

// Whether this processor runs the wide builds.
inline bool KelWideSupported()
{
#if KEL_HAS_WIDE
    __builtin_cpu_init(); // this may run before the library's own constructors
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
