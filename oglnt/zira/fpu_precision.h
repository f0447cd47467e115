// The x87 control word of the running thread, saved and changed around one
// run of the stages. The stages compute in single precision: with the
// precision-control field (bits 8-9) clear the x87 rounds every result to a
// 24-bit mantissa, as the SSE arithmetic of the x86-64 build does anyway.
//
// The compiler does not order floating-point work against a change of the
// control word, so the change is made around a call into another translation
// unit, which it cannot move work across.
#pragma once
#include <bit>
#include <cstdint>

constexpr uint16_t FPU_PRECISION_CONTROL = 0x0300;  // bits 8-9: 00 single, 10 double, 11 extended
constexpr uint16_t FPU_PRECISION_DOUBLE = 0x0200;   // a 53-bit mantissa: triangle clipping

inline uint16_t fpuControlWord() {
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}

inline void fpuLoadControlWord(uint16_t cw) { __asm__ __volatile__("fldcw %0" : : "m"(cw)); }

// Whether a value, rounded to the float it is stored and sent as, is a finite
// number. The x87 keeps the exponent range of its registers whatever the
// precision, so a product beyond the floats is finite until it is stored.
constexpr uint32_t FLOAT_EXPONENT_ALL_ONES = 0x7F800000;  // infinite or no number
inline bool finiteFloat(float f) {
  return (std::bit_cast<uint32_t>(f) & FLOAT_EXPONENT_ALL_ONES) != FLOAT_EXPONENT_ALL_ONES;
}
