// The graphics engine computes in double precision, and both builds must draw
// the same pixels. On the i386 build the caller may arrive with the x87 set to
// 24-bit precision (the OpenGL driver's pipeline submits from inside its
// stages), so the display driver holds this around every call into the engine:
// it switches the x87 to 53-bit precision and back. The switch lives in its own
// translation unit, so the compiler cannot move the engine's arithmetic across
// it. On x86-64 it does nothing.
#pragma once
#include <cstdint>

namespace sim {

class EnginePrecision {
 public:
  EnginePrecision();
  ~EnginePrecision();
  EnginePrecision(const EnginePrecision&) = delete;
  EnginePrecision& operator=(const EnginePrecision&) = delete;

 private:
  [[maybe_unused]] uint16_t saved_ = 0;  // the x87 control word (i386 only)
};

}  // namespace sim
