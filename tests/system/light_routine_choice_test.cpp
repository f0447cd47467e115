// The lighting routines chosen through the GL commands of an application on
// the simulated machine: each change of lights, light model or model-view
// that validation sees chooses the pair again, and the colours of the vertex
// packets of a lit triangle are the lighting equation's, whichever routine
// lit them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "displaydrv/display_driver.h"
#include "lighting_reference.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/specialised_lighting.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace {

constexpr uint32_t kVertexKind = 0x80;
// Vertex packet data words: alpha, red, green, blue first.
enum PacketColour : int { PACKET_ALPHA = 0, PACKET_RED, PACKET_GREEN, PACKET_BLUE };
constexpr double kScale = 256.0;
// The default material has no specular colour: the routines differ from
// the equation only by the fast inverse square root and single precision.
constexpr double kTolerance = 0.1;

float asFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// The triangle drawn at each step, in object coordinates, facing +z.
constexpr std::array<double, 3> kCorners[3] = {{8, 6, 0}, {56, 10, 0}, {32, 40, 0}};

struct Session : frametest::GlSession {
  Session() : GlSession(40, 30, 64, 48) {}
  static PipeState* pipe() { return CurrentThreadRecord()->storage->pipeStates[0]; }
  const sim::DisplayLog& log() { return machine().part<sim::DisplayDriver>().log(); }

  // The name of the pair in the pipe state's lighting slots, or "general".
  static std::string routine() {
    const StageRoutineTable& t = pipe()->stages;
    if (t.lights == &warpfStandardLights && t.lightsColors == &warpfStandardLightsColorsIn) return "general";
    for (const LightRoutinePair& pair : LightRoutineSelection)
      if (t.lights == pair.plain && t.lightsColors == pair.colorsIn) return pair.stem;
    return "mismatched pair";
  }

  // Draws the triangle (counter-clockwise: front-facing, or clockwise) and
  // returns the colours (R, G, B, A) of its packets.
  std::vector<std::array<float, 4>> drawTriangle(bool clockwise = false) {
    const size_t before = log().packets.size();
    glBegin(GL_TRIANGLES);
    glNormal3f(0, 0, 1);
    for (int i = 0; i < 3; ++i) {
      const auto& c = kCorners[clockwise ? 2 - i : i];
      glVertex3d(c[0], c[1], c[2]);
    }
    glEnd();
    glFinish();
    std::vector<std::array<float, 4>> colours;
    for (size_t i = before; i < log().packets.size(); ++i) {
      const auto& p = log().packets[i];
      if (p.kind != kVertexKind) continue;
      colours.push_back({asFloat(p.data[PACKET_RED]), asFloat(p.data[PACKET_GREEN]), asFloat(p.data[PACKET_BLUE]),
                         asFloat(p.data[PACKET_ALPHA])});
    }
    return colours;
  }
};

// The reference scene kept beside the GL state: OpenGL's defaults.
struct Expected {
  zt::RefScene scene = zt::RefDefaultScene();
  double modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  void check(Session& s, const char* routine, const char* step, zt::RefFace face = zt::RefFace::Front) {
    SCOPED_TRACE(step);
    const bool back = face == zt::RefFace::Back;
    const auto colours = s.drawTriangle(back);
    EXPECT_EQ(Session::routine(), routine);
    ASSERT_EQ(colours.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      const auto& corner = kCorners[back ? 2 - i : i];
      const zt::RefVertex v{zt::RefEyePoint(modelView, corner), zt::RefEyeNormal(modelView, {0, 0, 1})};
      const zt::RefColour want = zt::RefLightVertex(scene, v, face, zt::RefClamp::Off);
      EXPECT_NEAR(colours[i][0], want.r * kScale, kTolerance) << "vertex " << i;
      EXPECT_NEAR(colours[i][1], want.g * kScale, kTolerance) << "vertex " << i;
      EXPECT_NEAR(colours[i][2], want.b * kScale, kTolerance) << "vertex " << i;
      EXPECT_NEAR(colours[i][3], want.a * kScale, kTolerance) << "vertex " << i;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
};

TEST(LightRoutineChoice, EachStateChangeChoosesAgain) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, 64, 0, 48, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  Expected e;

  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  e.scene.lights[0].enabled = true;
  e.check(s, "OneDirInf", "one directional light");

  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 90);
  e.scene.lights[0].spotCutoff = 90;
  e.check(s, "general", "a spot cutoff");
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180);
  e.scene.lights[0].spotCutoff = 180;
  e.check(s, "OneDirInf", "the cutoff taken back");

  const GLfloat from45[4] = {1, 0, 1, 0}, dim[4] = {0.2f, 0.1f, 0.3f, 1};
  glLightfv(GL_LIGHT1, GL_POSITION, from45);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, dim);
  glEnable(GL_LIGHT1);
  e.scene.lights[1].enabled = true;
  e.scene.lights[1].position = {1, 0, 1, 0};
  e.scene.lights[1].diffuse = {0.2, 0.1, 0.3, 1};
  e.check(s, "TwoDirInf", "a second directional light");

  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  e.scene.model.localViewer = true;
  e.check(s, "ManyDirLcl", "a local viewer");

  // Both keep the triangle inside the view volume.
  glScalef(1, 1.1f, 1);
  e.modelView[5] = 1.1f;
  e.check(s, "general", "a non-uniform scale");
  glLoadIdentity();
  glRotatef(10, 0, 0, 1);
  const double c = std::cos(10 * std::numbers::pi / 180), sn = std::sin(10 * std::numbers::pi / 180);
  const double rotation[16] = {c, sn, 0, 0, -sn, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(e.modelView, rotation, sizeof rotation);
  e.check(s, "ManyDirLcl", "a rotation");

  glDisable(GL_LIGHT0);
  glDisable(GL_LIGHT1);
  e.scene.lights[0].enabled = e.scene.lights[1].enabled = false;
  e.check(s, "NoDiff", "no light");

  // Light 0 placed at (0, 0, 5) under the rotation, which leaves it there.
  const GLfloat above[4] = {0, 0, 5, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, above);
  glEnable(GL_LIGHT0);
  e.scene.lights[0].enabled = true;
  e.scene.lights[0].position = {0, 0, 5, 1};
  e.check(s, "OnePntLcl", "one positional light");

  glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.05f);
  e.scene.lights[0].linearAttenuation = 0.05;
  e.check(s, "general", "an attenuated light");
}

// Two-sided lighting runs the chosen pair on each side: a back-facing
// triangle is lit with the back material and the negated normal, in one pass
// while both faces' materials are equal and in two passes once they differ.
TEST(LightRoutineChoice, TwoSidedLightingLightsTheBackWithTheChosenPair) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, 64, 0, 48, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  Expected e;
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  e.scene.lights[0].enabled = true;
  e.scene.model.twoSide = true;
  // The light behind the triangle: only its back faces it.
  const GLfloat behind[4] = {0.3f, 0.2f, -1, 0};
  glLightfv(GL_LIGHT0, GL_POSITION, behind);
  e.scene.lights[0].position = {0.3, 0.2, -1, 0};
  e.check(s, "OneDirInf", "front, equal materials");
  e.check(s, "OneDirInf", "back, equal materials", zt::RefFace::Back);

  const GLfloat backDiffuse[4] = {0.1f, 0.7f, 0.4f, 0.5f}, backEmission[4] = {0.05f, 0, 0.1f, 1};
  glMaterialfv(GL_BACK, GL_DIFFUSE, backDiffuse);
  glMaterialfv(GL_BACK, GL_EMISSION, backEmission);
  e.scene.back.diffuse = {0.1, 0.7, 0.4, 0.5};
  e.scene.back.emission = {0.05, 0, 0.1, 1};
  e.check(s, "OneDirInf", "front, different materials");
  e.check(s, "OneDirInf", "back, different materials", zt::RefFace::Back);
}

}  // namespace
