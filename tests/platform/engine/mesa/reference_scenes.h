// Scenes drawn twice: by Mesa's OSMesa as GL calls, and by the board's engine
// as the packets the OpenGL driver sends for those calls. Plain data, so the
// Mesa side compiles against the system's GL headers alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zt::mesa {

constexpr int SCENE_W = 64, SCENE_H = 48;

enum class Mode { Points, Lines, Triangles };

struct Vertex {
  float x, y, z;     // GL window coordinates, depth 0 to 1
  float r, g, b, a;  // colour 0 to 1
};

struct Draw {
  Mode mode;
  std::vector<Vertex> vertices;
  float size = 1;  // point size or line width
  bool flat = false;
  bool depthLess = false;  // GL_DEPTH_TEST with GL_LESS, else no depth test
  bool blend = false;      // GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA
};

struct Scene {
  const char* name;
  float clear[4];
  std::vector<Draw> draws;
};

std::vector<Scene> referenceScenes();

// Mesa's pixels of a scene: rows from the bottom, alpha, red, green, blue
// from the top byte.
std::vector<uint32_t> drawWithMesa(const Scene& s);

}  // namespace zt::mesa
