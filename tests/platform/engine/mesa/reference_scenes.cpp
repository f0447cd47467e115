// The scenes drawn by both Mesa and the board's engine.
#include "reference_scenes.h"

namespace zt::mesa {

// Builds five small scenes as plain values. Each braced Draw is filled by position and keeps the
// defaults of what is left off, so a draw that sets a later flag must spell out the size and flags
// before it. In the depth scene one triangle goes from 0.2 on the left to 0.8 on the right and the
// other from 0.7 to 0.3, so each is in front on one side.
std::vector<Scene> referenceScenes() {
  // The order matters to the flat scene: blue comes last and colours the first triangle, as
  // magenta does the second.
  const Vertex red{8, 6, 0.5f, 1, 0, 0, 1}, green{56, 10, 0.5f, 0, 1, 0, 1}, blue{20, 42, 0.5f, 0, 0, 1, 1};
  return {
      {"smooth triangle", {0, 0, 0, 1}, {{Mode::Triangles, {red, green, blue}}}},
      {"flat triangles take the last vertex's colour",
       {0, 0, 0, 1},
       {{Mode::Triangles,
         {red, green, blue, {40, 40, 0.5f, 1, 1, 0, 1}, {60, 44, 0.5f, 0, 1, 1, 1}, {50, 20, 0.5f, 1, 0, 1, 1}},
         1,
         true}}},
      {"depth test between crossing triangles",
       {0.1f, 0.1f, 0.2f, 1},
       {{Mode::Triangles,
         {{4, 4, 0.2f, 1, 0.5f, 0, 1},
          {60, 8, 0.8f, 1, 0.5f, 0, 1},
          {30, 44, 0.5f, 1, 0.5f, 0, 1},
          {4, 40, 0.7f, 0, 0.6f, 1, 1},
          {60, 36, 0.3f, 0, 0.6f, 1, 1},
          {34, 2, 0.5f, 0, 0.6f, 1, 1}},
         1,
         false,
         true}}},
      {"blending over the clear colour",
       {0, 0, 1, 1},
       {{Mode::Triangles,
         {{2, 2, 0.5f, 1, 1, 0, 0.25f}, {62, 2, 0.5f, 1, 1, 0, 0.25f}, {32, 46, 0.5f, 1, 1, 0, 0.75f}},
         1,
         false,
         false,
         true}}},
      {"lines and points",
       {0, 0, 0, 1},
       {{Mode::Lines,
         {{3.3f, 5.2f, 0.5f, 1, 1, 1, 1},
          {60.1f, 30.7f, 0.5f, 0, 1, 0, 1},
          {10.2f, 44.6f, 0.5f, 1, 0, 0, 1},
          {14.7f, 2.1f, 0.5f, 0, 0, 1, 1}}},
        {Mode::Lines, {{20.3f, 40.5f, 0.5f, 1, 1, 0, 1}, {58.2f, 40.5f, 0.5f, 1, 1, 0, 1}}, 3},
        {Mode::Points, {{30.5f, 20.5f, 0.5f, 1, 1, 1, 1}, {40.2f, 12.7f, 0.5f, 1, 0, 1, 1}}, 1},
        {Mode::Points, {{50.3f, 20.3f, 0.5f, 0, 1, 1, 1}, {44.0f, 30.0f, 0.5f, 1, 0.5f, 0, 1}}, 4}}},
  };
}

}  // namespace zt::mesa
