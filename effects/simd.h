// Which vector paths the processor running the program can take. The
// effects keep a plain path for every other processor.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VORN_X86_VECTORS 1
#define VORN_AVX2 __attribute__((target("avx2")))
#else
#define VORN_X86_VECTORS 0
#endif

// True when AVX2 instructions may be used (checked once).
bool cpu_has_avx2();
