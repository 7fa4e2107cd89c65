#ifndef PLATFORM_QUARTO_AVX2_H
#define PLATFORM_QUARTO_AVX2_H

// The AVX2 forms of the checking skip and of the nesting pass are built
// for functions of their own and chosen at run time, so the build needs no
// -mavx2 and still runs on any x86-64; elsewhere they are not built.

#include "platform/quarto/byte_search.h"

#if defined(QUARTO_SSE2) && defined(__GNUC__)
#include <immintrin.h>
#define QUARTO_AVX2 1
#define QUARTO_AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt,pclmul")))

namespace quarto {

// Whether the processor runs what QUARTO_AVX2_TARGET builds.
inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                          __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
                          __builtin_cpu_supports("pclmul");
  return has;
}

}  // namespace quarto
#endif

#endif
