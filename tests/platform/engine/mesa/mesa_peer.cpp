// The reference peer: Mesa's OSMesa draws a scene with GL 1.1 calls. This
// file sees the system's GL headers only (see the CMake file).
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <cstddef>

#include "reference_scenes.h"

namespace zt::mesa {

// Renders one scene into an off-screen RGBA buffer and returns one packed word per pixel, bottom
// row first. Viewport, projection and clears come first; each draw then sets its depth test,
// blending, shading and size in full, so none of these carries over from the draw before. The
// result is empty when no context can be made or bound.
std::vector<uint32_t> drawWithMesa(const Scene& s) {
  std::vector<uint8_t> rgba(static_cast<size_t>(SCENE_W) * SCENE_H * 4);
  OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  if (ctx == nullptr || !OSMesaMakeCurrent(ctx, rgba.data(), GL_UNSIGNED_BYTE, SCENE_W, SCENE_H)) return {};
  glViewport(0, 0, SCENE_W, SCENE_H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Near 0 and far -1 give a normalised depth of 2z - 1, which the default depth range maps back
  // to z: 0.2 becomes -0.6, then 0.2.
  glOrtho(0, SCENE_W, 0, SCENE_H, 0, -1);  // window depth = z
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DITHER);
  glClearColor(s.clear[0], s.clear[1], s.clear[2], s.clear[3]);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (const Draw& d : s.draws) {
    if (d.depthLess)
      glEnable(GL_DEPTH_TEST), glDepthFunc(GL_LESS);
    else
      glDisable(GL_DEPTH_TEST);
    if (d.blend)
      glEnable(GL_BLEND), glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else
      glDisable(GL_BLEND);
    glShadeModel(d.flat ? GL_FLAT : GL_SMOOTH);
    glPointSize(d.size);
    glLineWidth(d.size);
    glBegin(d.mode == Mode::Points ? GL_POINTS : d.mode == Mode::Lines ? GL_LINES : GL_TRIANGLES);
    for (const Vertex& v : d.vertices) {
      glColor4f(v.r, v.g, v.b, v.a);
      glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
  }
  glFinish();
  std::vector<uint32_t> out(static_cast<size_t>(SCENE_W) * SCENE_H);
  // The buffer's bytes run red, green, blue, alpha, so opaque red, FF 00 00 FF, packs to
  // 0xFFFF0000.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = uint32_t{rgba[4 * i + 3]} << 24 | uint32_t{rgba[4 * i]} << 16 | uint32_t{rgba[4 * i + 1]} << 8 |
             rgba[4 * i + 2];
  OSMesaDestroyContext(ctx);
  return out;
}

}  // namespace zt::mesa
