#pragma once
// Red and blue change places: the bitmap's blue, green, red against TIFF's
// red, green, blue. The common case of every 24-bit read and write, so it
// takes 5 pixels at a time where the processor can.
#include <cstddef>
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tifflib {

#if defined(__x86_64__)
// Reads and writes 16 bytes per 15 done; the 16th is rewritten by the next
// step or by the caller's tail. Returns the bytes done.
__attribute__((target("ssse3"))) inline size_t SwapRedBlueSsse3(uint8_t* d, const uint8_t* s, size_t n) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t i = 0;
  for (; i + 16 <= n; i += 15)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), order));
  return i;
}
#endif

// n is a multiple of 3; d may equal s.
inline void SwapRedBlue(uint8_t* d, const uint8_t* s, size_t n) {
  size_t i = 0;
#if defined(__x86_64__)
  static int ssse3 = -1;  // no guard variable: the library stays free of the C++ runtime
  if (ssse3 < 0) ssse3 = __builtin_cpu_supports("ssse3") ? 1 : 0;
  if (ssse3) i = SwapRedBlueSsse3(d, s, n);
#endif
  for (; i + 3 <= n; i += 3) {
    const uint8_t r = s[i];
    d[i] = s[i + 2];
    d[i + 1] = s[i + 1];
    d[i + 2] = r;
  }
}

}  // namespace tifflib
