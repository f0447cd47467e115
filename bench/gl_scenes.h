// The scenes the driver is timed on, each written once as a GL 1.1 call
// script: a set-up run once on a fresh context and a frame run again and
// again. The same calls go to the simulated machine and to the software
// OpenGL it is compared with.
#pragma once
#include <string>
#include <vector>

#include "tests/support/gl_frame.h"

namespace zbench {

struct Scene {
  std::string id;     // part of the benchmark names ("lit_one_light")
  std::string title;  // the line of the summary ("lit strips, one light")
  frametest::Script setup;
  frametest::Script frame;
  long vertices = 0;           // glVertex calls (or array elements drawn) in one frame
  long groups = 0;             // glBegin/glEnd groups (or array draws) in one frame
  bool timedPerGroup = false;  // the cost of a group is what the scene shows
};

// The window the scenes are drawn into: small, so that drawing what passes
// costs little beside the geometry.
constexpr int kWindowWidth = 64;
constexpr int kWindowHeight = 64;

// Every scene, in the order their benchmarks run.
const std::vector<Scene>& scenes();
// The scene of that id; the first one when none has it.
const Scene& scene(const std::string& id);

// Calls that make the software OpenGL throw away every primitive after its
// vertices are transformed and lit, so that it does the same host work as the
// driver and no rasterisation.
void cullEverything(const frametest::Gl& gl);

}  // namespace zbench
