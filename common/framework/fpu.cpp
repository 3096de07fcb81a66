#include "framework/system.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#else
#include <cfenv>
#endif

namespace aur {

void ResetFpuControlWord()
{
#if defined(__x86_64__) || defined(__i386__)
  // x87: all six exceptions masked, 53-bit precision, round to nearest.
  const unsigned short controlWord = 0x27F;
  __asm__ __volatile__("fldcw %0" : : "m"(controlWord));
#if defined(__SSE__)
  // Doubles are computed in SSE on x86-64: mask its exceptions and round to nearest too, and
  // leave its denormal modes as they are.
  constexpr unsigned int kRounding = 0x6000;
  constexpr unsigned int kMasks = 0x1F80;
  _mm_setcsr((_mm_getcsr() & ~kRounding) | kMasks);
#endif
#else
  std::fesetround(FE_TONEAREST);
#endif
}

} // namespace aur
