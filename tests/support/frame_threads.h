// Frame suites run every frame twice on the machine: with one geometry thread
// and through the work list with the slave geometry thread. A suite's fixture
// derives from FrameThreads and draws with drawOnMachineInTestThreads; in
// work-list mode the frame must equal the one-thread frame pixel for pixel,
// besides matching the reference (polygon modes other than fill go back to
// one thread by themselves: MachineFrame::threadMode says which ran last).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/support/gl_frame.h"

namespace frametest {

class FrameThreads : public ::testing::TestWithParam<GeometryThreads> {
 public:
  // The geometry threads of the running test.
  static GeometryThreads& current() {
    static GeometryThreads threads = GeometryThreads::One;
    return threads;
  }

 protected:
  void SetUp() override { current() = GetParam(); }
  void TearDown() override { current() = GeometryThreads::One; }
};

inline std::string frameThreadsName(const ::testing::TestParamInfo<GeometryThreads>& info) {
  return info.param == GeometryThreads::One ? "OneGeometryThread" : "WorkList";
}

// The script on the machine with the running test's geometry threads.
inline MachineFrame drawOnMachineInTestThreads(const Script& script, int width, int height) {
  MachineFrame got = drawOnMachine(script, width, height, FrameThreads::current());
  if (FrameThreads::current() != GeometryThreads::WorkList || !got.why.empty()) return got;
  const MachineFrame one = drawOnMachine(script, width, height, GeometryThreads::One);
  if (!one.why.empty()) {
    got.why = "with one geometry thread: " + one.why;
    return got;
  }
  EXPECT_TRUE(got.frame.rgba == one.frame.rgba)
      << countDifferences(got.frame, one.frame, 0, [](int, int) { return true; })
      << " pixels differ from the one-thread frame";
  return got;
}

}  // namespace frametest

// Instantiates a suite derived from FrameThreads with both thread settings.
#define INSTANTIATE_FRAME_THREADS(Suite)                                                                             \
  INSTANTIATE_TEST_SUITE_P(Threads, Suite,                                                                           \
                           ::testing::Values(frametest::GeometryThreads::One, frametest::GeometryThreads::WorkList), \
                           frametest::frameThreadsName)
