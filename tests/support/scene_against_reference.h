// One scene of a frame test: a GL call script drawn by the reference and on
// the simulated machine, where it must draw without a GL error and a frame
// like the reference's (frame_compare.h says how frames are compared).
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "oglnt/zira/pipeline_records.h"
#include "tests/support/frame_compare.h"
#include "tests/support/frame_threads.h"
#include "tests/support/gl_frame.h"

namespace frametest {

// How a scene is drawn and its frames compared.
struct SceneDrawing {
  int width = 0;
  int height = 0;
  Comparison comparison = {};
  // The machine's geometry threads; those of the running FrameThreads test
  // (drawOnMachineInTestThreads) when empty.
  std::optional<GeometryThreads> threads = std::nullopt;
  // The bits per component of the reference's accumulation buffer.
  int accumBits = 0;
  // Drawn through the work list, the scene leaves the storage's ThreadMode
  // at the work list (it draws nothing that goes back to one thread).
  bool keepsWorkList = false;
};

namespace detail {

inline void drawAgainstReference(const std::string& name, const Script& script, const SceneDrawing& how, Frame* drawn) {
  SCOPED_TRACE(name);
  std::string why;
  const auto ref = drawOnOsMesa(script, how.width, how.height, &why, how.accumBits);
  if (!ref) GTEST_SKIP() << why;
  const GeometryThreads threads = how.threads.value_or(FrameThreads::current());
  const MachineFrame got = how.threads ? drawOnMachine(script, how.width, how.height, threads)
                                       : drawOnMachineInTestThreads(script, how.width, how.height);
  ASSERT_TRUE(got.why.empty()) << got.why;
  EXPECT_EQ(got.error, GL_NO_ERROR);
  if (how.keepsWorkList && threads == GeometryThreads::WorkList) {
    EXPECT_EQ(got.threadMode, MT_MODE_WORKLIST);
  }
  *drawn = got.frame;
  SCOPED_TRACE(got.engine);
  expectLikeReference(got.frame, *ref, how.comparison);
}

}  // namespace detail

// Draws the scene on the reference and on the machine and expects the
// machine's frame like the reference's; returns the machine's frame, empty
// when the reference could not draw it or the machine failed a step.
inline Frame expectDrawnLikeReference(const std::string& name, const Script& script, const SceneDrawing& how) {
  Frame drawn;
  detail::drawAgainstReference(name, script, how, &drawn);
  return drawn;
}

}  // namespace frametest
