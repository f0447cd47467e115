// A context on the simulated machine whose texture state a test sets: the
// texture targets and generation enabled by glEnable, level 0 of a target
// described through the level-0 hooks, as the texture image commands
// describe it, or real levels that the texture pass makes
// resident. The test
// reads the context's flags and slots, the board's texture registers (the
// frame-buffer object's fields and the realised texture-mode word) and the
// vertex packets the display driver decoded.
#pragma once
#include <cstring>
#include <vector>

#include "GL/gl.h"
#include "displaydrv/display_driver.h"
#include "oglnt/escape_records.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/kel/k1a/texel_layout.h"
#include "oglnt/texture_levels.h"
#include "oglnt/texture_objects.h"
#include "oglnt/texture_state.h"
#include "oglnt/thread_records.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace zt {

class TextureSession : public frametest::GlSession {
 public:
  TextureSession() : GlSession(0, 0, 64, 48) {}

  static GLContext* gc() { return CurrentThreadRecord()->currentContext; }
  static PipeState* pipe() { return CurrentThreadRecord()->storage->pipeStates[0]; }
  static FrameBufferObject* fb() { return gc()->frameBuffer; }

  static void enableTarget(GLenum target) { glEnable(target); }
  static void disableTargets() {
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
  }
  // glEnable of the generation of each coordinate whose TEXGEN_ENABLE_* bit is given.
  static void enableGeneration(uint32_t bits) {
    const struct {
      uint32_t bit;
      GLenum capability;
    } coords[] = {{TEXGEN_ENABLE_S, GL_TEXTURE_GEN_S},
                  {TEXGEN_ENABLE_T, GL_TEXTURE_GEN_T},
                  {TEXGEN_ENABLE_R, GL_TEXTURE_GEN_R},
                  {TEXGEN_ENABLE_Q, GL_TEXTURE_GEN_Q}};
    for (const auto& c : coords)
      if (bits & c.bit) glEnable(c.capability);
  }
  // Level 0 of a target, as a texture image command describes it.
  static void level0(GLenum target, LONG components, GLenum internalFormat, LONG log2Width, LONG log2Height,
                     LONG border = 0) {
    if (target == GL_TEXTURE_2D)
      __CW_TexImage2DTS(gc(), target, 0, components, internalFormat, log2Width, log2Height, border);
    else
      __CW_TexImage1DTS(gc(), target, 0, components, internalFormat, log2Width, border);
  }

  // A real level of the bound texture of a target (board texels of zeros),
  // made and seated as a texture image command makes and seats it; level 0
  // is then described through the same hooks as by level0().
  static TexLevel* level(GLenum target, LONG index, GLenum internalFormat, LONG width, LONG height, LONG border = 0) {
    TextureRecord* r = __glLookUpTexture(gc(), target);
    const LONG dimension = r->dimension;
    const LONG h = dimension == 1 ? 1 + 2 * border : height;
    TexLevel* made = CWCreateLP(gc(), index, internalFormat, width, h, border, dimension);
    if (made == nullptr) return nullptr;
    RemoveOldTexLevelp(gc(), r, made, index);
    MakeNewTexLevelpCurrent(gc(), r, made, index);
    if (auto* image = static_cast<GLfloat*>(r->texelStore(gc(), r, index, internalFormat, width, h, border, dimension)))
      std::memset(image, 0, made->systemImageBytes);
    CW_CreateHWLevelfromSI(gc(), made);
    return made;
  }

  static void validate(GLenum mode) {
    glBegin(mode);
    glEnd();
  }
  // The texture-mode word the board's registers hold for the current state.
  static ULONG textureModeWord() {
    KelOglRealizeState(fb());
    return gc()->privateSharedState->textureMode;
  }

  void ortho(float w, float h) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  // The data words of the decoded vertex packets from `from` on.
  struct Packet {
    std::vector<uint32_t> data;
    float word(size_t k) const {
      float f;
      std::memcpy(&f, &data[k], sizeof f);
      return f;
    }
  };
  size_t packetCount() { return log().packets.size(); }
  std::vector<Packet> vertexPackets(size_t from = 0) {
    std::vector<Packet> out;
    const auto& packets = log().packets;
    for (size_t i = from; i < packets.size(); ++i)
      if (packets[i].kind == kVertexKind) out.push_back(Packet{packets[i].data});
    return out;
  }

  static constexpr uint32_t kVertexKind = 0x80;  // the top byte of a vertex packet's header

 private:
  const sim::DisplayLog& log() { return machine().part<sim::DisplayDriver>().log(); }
};

}  // namespace zt
