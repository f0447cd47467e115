// The x87 precision switch around the engine's work on the i386 build.
#include "engine/engine_precision.h"

namespace sim {

#if defined(__i386__)
namespace {
constexpr uint16_t X87_PRECISION_MASK = 0x0300;
constexpr uint16_t X87_PRECISION_53 = 0x0200;
}  // namespace

EnginePrecision::EnginePrecision() {
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  saved_ = cw;
  cw = static_cast<uint16_t>((cw & ~X87_PRECISION_MASK) | X87_PRECISION_53);
  __asm__ volatile("fldcw %0" : : "m"(cw));
}

EnginePrecision::~EnginePrecision() { __asm__ volatile("fldcw %0" : : "m"(saved_)); }
#else
EnginePrecision::EnginePrecision() = default;
EnginePrecision::~EnginePrecision() = default;
#endif

}  // namespace sim
