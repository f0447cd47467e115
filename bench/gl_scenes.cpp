/*
 * Builds the list of scenes the benchmarks replay, pairing a set-up function with a frame function
 * and the counts of vertices and groups that frame issues. The strip scenes read one shared table,
 * made on first use by strips(), while the triangle scenes work out their corners as they draw. A
 * frame relies on the matrices, lights and array pointers its set-up left in the same context, so
 * the set-up has to run first. The rates are computed from the stored counts, so a change to a
 * frame's loops must be matched in makeScenes.
 */
#include "bench/gl_scenes.h"

#include <cmath>

namespace zbench {
namespace {

using frametest::Gl;

// Strips of sub-pixel triangles tiled over the window: 4 columns of 25 rows,
// each strip 100 vertices (98 triangles) about 16 pixels long and 0.64 pixels
// high.
constexpr int kStrips = 100;
// Must stay even: vertices alternate between a strip's two rows, and 100 of them make 50 pairs,
// 0.49 long in x.
constexpr int kStripVertices = 100;
constexpr int kStripColumns = 4;
constexpr float kStripStep = 0.01f;    // along x, per pair of vertices
constexpr float kStripHeight = 0.02f;  // between the two rows of a strip
constexpr float kColumnStep = 0.45f;
constexpr float kRowStep = 0.06f;
// With the steps above, the strips reach at most x = 0.94 and y = 0.56, inside the view volume, so
// the strip scenes need no clipping.
constexpr float kTileOrigin = -0.9f;

// Separate triangles for the clipping scenes and the state changes: a grid of
// sub-pixel triangles inside the view volume; a crossing triangle straddles
// its right side (x = 1).
constexpr int kTriangles = 3000;
constexpr int kGridColumns = 60;
constexpr float kGridStep = 0.03f;
constexpr float kTriangleSize = 0.01f;
constexpr float kCrossingInside = 0.995f;
constexpr float kCrossingOutside = 1.01f;
constexpr int kStateGroups = 1000;

// Three floats without padding, which the stride of 0 in stripArrays depends on.
struct Vec3 {
  float x, y, z;
};

// The strips' vertices, normals, colours and indices, kept for the arrays.
struct StripData {
  std::vector<Vec3> positions, normals, colors;
  std::vector<GLushort> indices;
  // Strips lie one after another, so strip s owns vertices s * 100 to s * 100 + 99. Strip 5, for
  // example, is in column 1 of row 1 and starts at (-0.45, -0.84).
  StripData() {
    for (int s = 0; s < kStrips; ++s) {
      const float x0 = kTileOrigin + static_cast<float>(s % kStripColumns) * kColumnStep;
      const float y0 = kTileOrigin + static_cast<float>(s / kStripColumns) * kRowStep;
      for (int k = 0; k < kStripVertices; ++k) {
        const float x = x0 + static_cast<float>(k / 2) * kStripStep;
        const float y = y0 + static_cast<float>(k % 2) * kStripHeight;
        positions.push_back({x, y, 0.0f});
        // A gently curved surface: the normal leans with the position.
        const float nx = 0.4f * x, ny = 0.4f * y, len = std::sqrt(nx * nx + ny * ny + 1.0f);
        // Divided to unit length here because no set-up enables GL_NORMALIZE. At x = 0.5, y = 0
        // the length is about 1.02 and the normal about (0.196, 0, 0.981).
        normals.push_back({nx / len, ny / len, 1.0f / len});
        colors.push_back({0.5f + 0.5f * x, 0.5f + 0.5f * y, 0.5f});
        // The index counts through the whole table, not within the strip. The last is 9999, well
        // inside a GLushort; more than 65536 vertices would wrap.
        indices.push_back(static_cast<GLushort>(positions.size() - 1));
      }
    }
  }
};

// The static object lives until the program ends, so the addresses given to glVertexPointer and
// glNormalPointer stay valid for the later draws.
const StripData& strips() {
  static const StripData data;
  return data;
}

// Leaves the identity modelview matrix current. The light set-ups call this first because GL
// transforms a light's position by the modelview matrix at the time of glLightfv. The clear
// happens only here, so later frames draw over earlier ones.
void view(const Gl& gl) {
  gl.Viewport(0, 0, kWindowWidth, kWindowHeight);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(-1, 1, -1, 1, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.ClearColor(0, 0, 0, 0);
  gl.Clear(GL_COLOR_BUFFER_BIT);
}

void oneLight(const Gl& gl) {
  view(gl);
  // The fourth component of 0 makes the light directional. Its colours are left at GL's defaults,
  // which are white for light 0 alone.
  const GLfloat direction[] = {0.3f, 0.5f, 1.0f, 0.0f};
  gl.Lightfv(GL_LIGHT0, GL_POSITION, direction);
  gl.Enable(GL_LIGHT0);
  gl.Enable(GL_LIGHTING);
}

void eightLights(const Gl& gl) {
  view(gl);
  for (int i = 0; i < 8; ++i) {
    // About an eighth of a turn per light, so the eight stand round a circle: light 1 is at about
    // (0.71, 0.71, 1) with w = 1.
    const float a = static_cast<float>(i) * 0.785f;
    // Even lights directional, odd ones at a point in front of the surface.
    const GLfloat position[] = {std::cos(a), std::sin(a), 1.0f, static_cast<float>(i % 2)};
    const GLfloat diffuse[] = {0.2f, 0.15f + 0.02f * i, 0.1f, 1.0f};
    const GLfloat specular[] = {0.3f, 0.3f, 0.3f, 1.0f};
    const GLenum light = GL_LIGHT0 + static_cast<GLenum>(i);
    gl.Lightfv(light, GL_POSITION, position);
    gl.Lightfv(light, GL_DIFFUSE, diffuse);
    gl.Lightfv(light, GL_SPECULAR, specular);
    gl.Enable(light);
  }
  // The default specular material is black, which would cancel the specular colours of all eight
  // lights.
  const GLfloat specular[] = {0.6f, 0.6f, 0.6f, 1.0f};
  gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 16.0f);
  gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  gl.Enable(GL_LIGHTING);
}

void litStripsImmediate(const Gl& gl) {
  const StripData& d = strips();
  for (int s = 0; s < kStrips; ++s) {
    gl.Begin(GL_TRIANGLE_STRIP);
    // The normal goes before its vertex because glVertex takes the current normal with it.
    for (int k = s * kStripVertices; k < (s + 1) * kStripVertices; ++k) {
      gl.Normal3f(d.normals[k].x, d.normals[k].y, d.normals[k].z);
      gl.Vertex3f(d.positions[k].x, d.positions[k].y, d.positions[k].z);
    }
    gl.End();
  }
}

void colouredStripsImmediate(const Gl& gl) {
  const StripData& d = strips();
  for (int s = 0; s < kStrips; ++s) {
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int k = s * kStripVertices; k < (s + 1) * kStripVertices; ++k) {
      gl.Color3f(d.colors[k].x, d.colors[k].y, d.colors[k].z);
      gl.Vertex3f(d.positions[k].x, d.positions[k].y, d.positions[k].z);
    }
    gl.End();
  }
}

void stripArrays(const Gl& gl) {
  oneLight(gl);
  const StripData& d = strips();
  // GL keeps only these pointers and reads the data at each draw, so the table must neither move
  // nor change afterwards.
  gl.VertexPointer(3, GL_FLOAT, 0, d.positions.data());
  gl.NormalPointer(GL_FLOAT, 0, d.normals.data());
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.EnableClientState(GL_NORMAL_ARRAY);
}

// The corner of grid triangle t, and whether it is one of those that cross
// the view volume's side: every `every`-th triangle, none when `every` is 0.
Vec3 gridCorner(int t) {
  // Triangle 61 is in column 1 of row 1, at (-0.87, -0.87). The 3000 triangles fill 50 rows; the
  // second remainder would start again at the bottom from triangle 3600.
  return {kTileOrigin + static_cast<float>(t % kGridColumns) * kGridStep,
          kTileOrigin + static_cast<float>(t / kGridColumns % kGridColumns) * kGridStep, 0.0f};
}

// Sends all triangles in one group. A crossing triangle keeps its row but has its x values
// replaced, with two corners at 0.995 and one at 1.01. With `every` at 10, triangles 0, 10, 20 and
// so on cross, 300 in all; the test for 0 also prevents a remainder by zero.
void triangles(const Gl& gl, int every) {
  gl.Begin(GL_TRIANGLES);
  for (int t = 0; t < kTriangles; ++t) {
    const Vec3 c = gridCorner(t);
    const bool crossing = every != 0 && t % every == 0;
    const float x0 = crossing ? kCrossingInside : c.x;
    const float x1 = crossing ? kCrossingOutside : c.x + kTriangleSize;
    gl.Color3f(1.0f, 0.5f, 0.25f);
    gl.Vertex3f(x0, c.y, 0.0f);
    gl.Color3f(0.25f, 1.0f, 0.5f);
    gl.Vertex3f(x1, c.y, 0.0f);
    gl.Color3f(0.5f, 0.25f, 1.0f);
    gl.Vertex3f(x0, c.y + kTriangleSize, 0.0f);
  }
  gl.End();
}

// Groups of one triangle, the shading model changed before each: every
// glBegin finds state to validate.
void stateChangedGroups(const Gl& gl) {
  // The even count keeps the change going between frames: group 999 leaves GL_FLAT and the next
  // frame's group 0 sets GL_SMOOTH. An odd count would end on GL_SMOOTH and leave that first group
  // without a change.
  for (int g = 0; g < kStateGroups; ++g) {
    gl.ShadeModel(g % 2 != 0 ? GL_FLAT : GL_SMOOTH);
    const Vec3 c = gridCorner(g);
    gl.Begin(GL_TRIANGLES);
    gl.Color3f(1.0f, 0.5f, 0.25f);
    gl.Vertex3f(c.x, c.y, 0.0f);
    gl.Color3f(0.25f, 1.0f, 0.5f);
    gl.Vertex3f(c.x + kTriangleSize, c.y, 0.0f);
    gl.Color3f(0.5f, 0.25f, 1.0f);
    gl.Vertex3f(c.x, c.y + kTriangleSize, 0.0f);
    gl.End();
  }
}

std::vector<Scene> makeScenes() {
  constexpr long stripVertices = long{kStrips} * kStripVertices;
  std::vector<Scene> s;
  s.push_back({"lit_one_light", "lit strips, one light", oneLight, litStripsImmediate, stripVertices, kStrips});
  s.push_back({"lit_eight_lights", "lit strips, eight lights, local viewer, two-sided", eightLights, litStripsImmediate,
               stripVertices, kStrips});
  s.push_back(
      {"unlit_coloured", "unlit strips, a colour per vertex", view, colouredStripsImmediate, stripVertices, kStrips});
  s.push_back({"draw_arrays", "lit strips, one light, glDrawArrays", stripArrays,
               [](const Gl& gl) {
                 for (int k = 0; k < kStrips; ++k) gl.DrawArrays(GL_TRIANGLE_STRIP, k * kStripVertices, kStripVertices);
               },
               stripVertices, kStrips});
  s.push_back({"draw_elements", "lit strips, one light, glDrawElements", stripArrays,
               [](const Gl& gl) {
                 const StripData& d = strips();
                 for (int k = 0; k < kStrips; ++k)
                   gl.DrawElements(GL_TRIANGLE_STRIP, kStripVertices, GL_UNSIGNED_SHORT,
                                   &d.indices[static_cast<size_t>(k) * kStripVertices]);
               },
               stripVertices, kStrips});
  // The final true makes the benchmarks report a rate per group as well, from which the time per
  // glBegin is derived.
  s.push_back({"state_changes", "groups with a state change between each", view, stateChangedGroups,
               long{kStateGroups} * 3, kStateGroups, true});
  const struct {
    const char* id;
    const char* title;
    int every;
  } crossings[] = {{"crossing_none", "triangles, none crossing the view volume", 0},
                   {"crossing_10", "triangles, 10% crossing the view volume", 10},
                   {"crossing_50", "triangles, 50% crossing the view volume", 2}};
  for (const auto& c : crossings) {
    // Copied so that the lambda holds its own value; the table of crossings is gone once this
    // function returns.
    const int every = c.every;
    s.push_back({c.id, c.title, view, [every](const Gl& gl) { triangles(gl, every); }, long{kTriangles} * 3, 1});
  }
  return s;
}

}  // namespace

// Built once and never changed, since the registered benchmarks keep references to its elements.
// Being made on first call, it is also ready for registration that runs during static
// initialisation.
const std::vector<Scene>& scenes() {
  static const std::vector<Scene> all = makeScenes();
  return all;
}

// A misspelt id gives lit_one_light without any error.
const Scene& scene(const std::string& id) {
  for (const Scene& s : scenes())
    if (s.id == id) return s;
  return scenes().front();
}

// Face culling applies to polygons only, which is enough here because the scenes draw nothing but
// triangles. The state is not restored.
void cullEverything(const Gl& gl) {
  gl.CullFace(GL_FRONT_AND_BACK);
  gl.Enable(GL_CULL_FACE);
}

}  // namespace zbench
