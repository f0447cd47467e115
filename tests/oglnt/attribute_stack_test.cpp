// glPushAttrib and glPopAttrib as an application sees them: each attribute
// group of OpenGL 1.1 saves its state and a pop gives it back, in the queries
// and in the board's registers; a change outside the pushed groups stays;
// nesting, the stack's errors, the pixel maps the levels copy and a push whose
// allocations fail. And DrvCopyContext, which copies the chosen groups.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "allocation_walk.h"
#include "oglnt/attribute_stack.h"
#include "oglnt/gl_error.h"
#include "state_command_fixture.h"

namespace oglt {
namespace {

// Each test runs on a context that SetUp makes current. State is set with the glclt commands and
// read back in three ways: through glGet queries, from fields of gc_, or from the board's register
// sources behind fb(). The free functions below build a table of set and read pairs, which several
// tests walk with a different push mask each.
class AttributeStackTest : public StateCommandTest {
 protected:
  // The base class is set up first because current() relies on its fixture. A fatal assertion in
  // SetUp keeps the test body from running, so the tests use gc_ without checking it again.
  void SetUp() override {
    StateCommandTest::SetUp();
    ASSERT_NE(current(), nullptr);
  }
  static std::vector<double> getDoubles(GLenum pname, int count) {
    std::vector<double> v(16, -12345.0);
    glcltGetDoublev(pname, v.data());
    v.resize(count);
    return v;
  }
  // The start value of -1 keeps a query that wrote nothing from looking like an empty stack. It
  // also ends the loops that pop while the depth is above 0.
  static GLint depth() {
    GLint d = -1;
    glcltGetIntegerv(GL_ATTRIB_STACK_DEPTH, &d);
    return d;
  }
};

// One piece of state of OpenGL 1.1's attribute table: the group that holds
// it, a command that gives it one of two values, and how to read it back.
struct GroupRow {
  // The label is more than failure text: isEnableRow looks for the word "enable" in it, so a row
  // that switches a capability needs that word, and no other row may contain it.
  const char* what;
  // One group bit. The tests push it alone, and push its complement to show that the other groups
  // do not save this state.
  GLbitfield group;
  // Both values are set explicitly. Value 0 is not the context's default in every row: the raster
  // position row uses (-0.5, -0.25).
  std::function<void(int)> set;  // value 0 or 1
  // Takes the context because some state is read from its fields. Readers built on glGet ignore
  // the argument and ask the current context.
  std::function<std::vector<double>(GLContext*)> read;
};

// The query gets room for 16 values, the most a glGet returns (a matrix), and the result is then
// cut to the count the caller expects. The filler -12345 stays visible when a query writes fewer
// values than that, so a short answer does not pass for zeros.
std::vector<double> query(GLenum pname, int count) {
  std::vector<double> v(16, -12345.0);
  glcltGetDoublev(pname, v.data());
  v.resize(count);
  return v;
}
// A one-element vector, so that enables compare in the same way as the states with several values.
std::vector<double> enabled(GLenum cap) { return {glcltIsEnabled(cap) ? 1.0 : 0.0}; }
// Value 1 enables and value 0 disables. This suits capabilities that start disabled; dithering
// starts enabled, so its row has its own function with the two swapped. The capability is captured
// by value because the returned function outlives this call.
std::function<void(int)> toggle(GLenum cap) {
  return [cap](int v) { v != 0 ? glcltEnable(cap) : glcltDisable(cap); };
}
// Adapts query() to the reader type of GroupRow. The parameters are captured by value since the
// table keeps the function for the rest of the run.
std::function<std::vector<double>(GLContext*)> reads(GLenum pname, int count) {
  return [pname, count](GLContext*) { return query(pname, count); };
}
std::function<std::vector<double>(GLContext*)> readsEnable(GLenum cap) {
  return [cap](GLContext*) { return enabled(cap); };
}

// Written from OpenGL 1.1's table of attribute groups.
const std::vector<GroupRow>& groupRows() {
  // Built once, on the first call, and constant from then on, so every test walks the same rows in
  // the same order. Two rows may write the same state, as the two raster position rows do; a test
  // that sets all rows before reading sees the value of the later one.
  static const std::vector<GroupRow> rows = {
      {"current colour", GL_CURRENT_BIT, [](int v) { glcltColor4f(v ? 0.25f : 1.0f, 0.5f, v ? 0.75f : 1.0f, 1.0f); },
       reads(GL_CURRENT_COLOR, 4)},
      {"current normal", GL_CURRENT_BIT, [](int v) { glcltNormal3f(0.0f, v ? 1.0f : 0.0f, v ? 0.0f : 1.0f); },
       reads(GL_CURRENT_NORMAL, 3)},
      {"current texture coordinates", GL_CURRENT_BIT, [](int v) { glcltTexCoord2f(v ? 0.5f : 0.0f, 0.25f); },
       reads(GL_CURRENT_TEXTURE_COORDS, 4)},
      {"edge flag", GL_CURRENT_BIT, [](int v) { glcltEdgeFlag(v ? GL_FALSE : GL_TRUE); }, reads(GL_EDGE_FLAG, 1)},
      {"raster position", GL_CURRENT_BIT, [](int v) { glcltRasterPos2f(v ? 0.5f : -0.5f, v ? 0.25f : -0.25f); },
       [](GLContext* gc) {
         // Both the object and the window coordinates are compared, so a pop that brought back
         // only one of the two would fail.
         const RasterPosition& r = gc->rasterPos;
         return std::vector<double>{r.object[0], r.object[1], r.window[0], r.window[1]};
       }},
      {"raster position moved by a bitmap", GL_CURRENT_BIT,
       [](int v) {
         glcltRasterPos2f(0.0f, 0.0f);
         // A bitmap of size 0 by 0 draws nothing and needs no data, but it still moves the raster
         // position by (5, 7). Both values start from the same glRasterPos call, so the move alone
         // makes the difference between them.
         if (v != 0) glcltBitmap(0, 0, 0.0f, 0.0f, 5.0f, 7.0f, nullptr);
       },
       [](GLContext* gc) {
         const RasterPosition& r = gc->rasterPos;
         return std::vector<double>{r.object[0], r.object[1], r.window[0], r.window[1]};
       }},
      {"point size", GL_POINT_BIT, [](int v) { glcltPointSize(v ? 5.0f : 1.0f); }, reads(GL_POINT_SIZE, 1)},
      {"point smooth enable", GL_POINT_BIT, toggle(GL_POINT_SMOOTH), readsEnable(GL_POINT_SMOOTH)},
      {"line width", GL_LINE_BIT, [](int v) { glcltLineWidth(v ? 3.0f : 1.0f); }, reads(GL_LINE_WIDTH, 1)},
      {"line stipple", GL_LINE_BIT, [](int v) { glcltLineStipple(v ? 3 : 1, v ? 0x0F0F : 0xFFFF); },
       [](GLContext*) {
         // Pattern and repeat count have separate queries, so they are joined into one vector:
         // {65535, 1} for value 0 and {3855, 3} for value 1.
         auto p = query(GL_LINE_STIPPLE_PATTERN, 1);
         p.push_back(query(GL_LINE_STIPPLE_REPEAT, 1)[0]);
         return p;
       }},
      {"line stipple enable", GL_LINE_BIT, toggle(GL_LINE_STIPPLE), readsEnable(GL_LINE_STIPPLE)},
      {"line smooth enable", GL_LINE_BIT, toggle(GL_LINE_SMOOTH), readsEnable(GL_LINE_SMOOTH)},
      {"cull face mode", GL_POLYGON_BIT, [](int v) { glcltCullFace(v ? GL_FRONT : GL_BACK); },
       reads(GL_CULL_FACE_MODE, 1)},
      {"front face", GL_POLYGON_BIT, [](int v) { glcltFrontFace(v ? GL_CW : GL_CCW); }, reads(GL_FRONT_FACE, 1)},
      {"polygon mode", GL_POLYGON_BIT, [](int v) { glcltPolygonMode(GL_FRONT_AND_BACK, v ? GL_LINE : GL_FILL); },
       reads(GL_POLYGON_MODE, 2)},
      {"polygon offset", GL_POLYGON_BIT, [](int v) { glcltPolygonOffset(v ? 2.0f : 0.0f, v ? 4.0f : 0.0f); },
       [](GLContext*) {
         auto p = query(GL_POLYGON_OFFSET_FACTOR, 1);
         p.push_back(query(GL_POLYGON_OFFSET_UNITS, 1)[0]);
         return p;
       }},
      {"cull face enable", GL_POLYGON_BIT, toggle(GL_CULL_FACE), readsEnable(GL_CULL_FACE)},
      {"polygon offset fill enable", GL_POLYGON_BIT, toggle(GL_POLYGON_OFFSET_FILL),
       readsEnable(GL_POLYGON_OFFSET_FILL)},
      {"polygon stipple enable", GL_POLYGON_BIT, toggle(GL_POLYGON_STIPPLE), readsEnable(GL_POLYGON_STIPPLE)},
      {"polygon stipple", GL_POLYGON_STIPPLE_BIT,
       [](int v) {
         GLubyte rows[128];
         // The 128 bytes are 32 rows of 32 bits. Since 7 is odd, i * 7 + 1 gives 128 different
         // bytes even after it wraps at 256 (i = 36 gives 253, i = 37 gives 4), so rows restored
         // in the wrong place are noticed.
         for (int i = 0; i < 128; ++i) rows[i] = v ? static_cast<GLubyte>(i * 7 + 1) : 0xFF;
         glcltPolygonStipple(rows);
       },
       [](GLContext* gc) { return std::vector<double>(gc->polygonStipple.pattern, gc->polygonStipple.pattern + 128); }},
      {"shade model", GL_LIGHTING_BIT, [](int v) { glcltShadeModel(v ? GL_FLAT : GL_SMOOTH); },
       reads(GL_SHADE_MODEL, 1)},
      {"light-model ambient", GL_LIGHTING_BIT,
       [](int v) {
         const GLfloat a[4] = {v ? 0.5f : 0.2f, 0.2f, 0.2f, 1.0f};
         glcltLightModelfv(GL_LIGHT_MODEL_AMBIENT, a);
       },
       reads(GL_LIGHT_MODEL_AMBIENT, 4)},
      {"light-model two side", GL_LIGHTING_BIT, [](int v) { glcltLightModeli(GL_LIGHT_MODEL_TWO_SIDE, v); },
       reads(GL_LIGHT_MODEL_TWO_SIDE, 1)},
      {"colour material", GL_LIGHTING_BIT,
       [](int v) { glcltColorMaterial(v ? GL_FRONT : GL_FRONT_AND_BACK, v ? GL_EMISSION : GL_AMBIENT_AND_DIFFUSE); },
       [](GLContext*) {
         auto p = query(GL_COLOR_MATERIAL_FACE, 1);
         p.push_back(query(GL_COLOR_MATERIAL_PARAMETER, 1)[0]);
         return p;
       }},
      {"light 0 diffuse", GL_LIGHTING_BIT,
       [](int v) {
         const GLfloat d[4] = {v ? 0.5f : 1.0f, 1.0f, v ? 0.25f : 1.0f, 1.0f};
         glcltLightfv(GL_LIGHT0, GL_DIFFUSE, d);
       },
       [](GLContext* gc) {
         // Light parameters are not part of glGet, so the four components come straight from the
         // context.
         const GLfloat* d = gc->lighting.lights[0].diffuse;
         return std::vector<double>(d, d + 4);
       }},
      {"front material emission", GL_LIGHTING_BIT,
       [](int v) {
         const GLfloat e[4] = {v ? 0.5f : 0.0f, 0.0f, v ? 0.25f : 0.0f, 1.0f};
         glcltMaterialfv(GL_FRONT, GL_EMISSION, e);
       },
       [](GLContext* gc) {
         // The whole record is compared byte by byte, not just the emission, so any other part of
         // the front material that the pop left different would fail too.
         const auto* bytes = reinterpret_cast<const unsigned char*>(&gc->lighting.front);
         return std::vector<double>(bytes, bytes + sizeof(MaterialChangeRecord));
       }},
      {"lighting enable", GL_LIGHTING_BIT, toggle(GL_LIGHTING), readsEnable(GL_LIGHTING)},
      {"light 3 enable", GL_LIGHTING_BIT, toggle(GL_LIGHT3), readsEnable(GL_LIGHT3)},
      {"fog density", GL_FOG_BIT, [](int v) { glcltFogf(GL_FOG_DENSITY, v ? 0.5f : 1.0f); }, reads(GL_FOG_DENSITY, 1)},
      {"fog mode", GL_FOG_BIT, [](int v) { glcltFogi(GL_FOG_MODE, v ? GL_LINEAR : GL_EXP); }, reads(GL_FOG_MODE, 1)},
      {"fog colour", GL_FOG_BIT,
       [](int v) {
         const GLfloat c[4] = {v ? 0.5f : 0.0f, 0.0f, v ? 1.0f : 0.0f, 0.0f};
         glcltFogfv(GL_FOG_COLOR, c);
       },
       reads(GL_FOG_COLOR, 4)},
      {"fog enable", GL_FOG_BIT, toggle(GL_FOG), readsEnable(GL_FOG)},
      {"depth function", GL_DEPTH_BUFFER_BIT, [](int v) { glcltDepthFunc(v ? GL_GREATER : GL_LESS); },
       reads(GL_DEPTH_FUNC, 1)},
      {"depth clear value", GL_DEPTH_BUFFER_BIT, [](int v) { glcltClearDepth(v ? 0.5 : 1.0); },
       reads(GL_DEPTH_CLEAR_VALUE, 1)},
      {"depth write mask", GL_DEPTH_BUFFER_BIT, [](int v) { glcltDepthMask(v ? GL_FALSE : GL_TRUE); },
       reads(GL_DEPTH_WRITEMASK, 1)},
      {"depth test enable", GL_DEPTH_BUFFER_BIT, toggle(GL_DEPTH_TEST), readsEnable(GL_DEPTH_TEST)},
      {"accumulation clear value", GL_ACCUM_BUFFER_BIT,
       [](int v) { glcltClearAccum(v ? 0.5f : 0.0f, 0.0f, v ? -0.25f : 0.0f, 0.0f); }, reads(GL_ACCUM_CLEAR_VALUE, 4)},
      {"stencil function", GL_STENCIL_BUFFER_BIT,
       [](int v) { glcltStencilFunc(v ? GL_EQUAL : GL_ALWAYS, v ? 3 : 0, v ? 0x7u : 0xFFFFFFFFu); },
       [](GLContext*) {
         // The value mask changes as well but is not read here; EveryBoardRegisterSourceComesBack
         // compares it through the board's register source.
         auto p = query(GL_STENCIL_FUNC, 1);
         p.push_back(query(GL_STENCIL_REF, 1)[0]);
         return p;
       }},
      {"stencil operations", GL_STENCIL_BUFFER_BIT,
       [](int v) { glcltStencilOp(v ? GL_INCR : GL_KEEP, v ? GL_DECR : GL_KEEP, v ? GL_REPLACE : GL_KEEP); },
       [](GLContext*) {
         auto p = query(GL_STENCIL_FAIL, 1);
         p.push_back(query(GL_STENCIL_PASS_DEPTH_FAIL, 1)[0]);
         p.push_back(query(GL_STENCIL_PASS_DEPTH_PASS, 1)[0]);
         return p;
       }},
      {"stencil clear value", GL_STENCIL_BUFFER_BIT, [](int v) { glcltClearStencil(v ? 5 : 0); },
       reads(GL_STENCIL_CLEAR_VALUE, 1)},
      {"stencil test enable", GL_STENCIL_BUFFER_BIT, toggle(GL_STENCIL_TEST), readsEnable(GL_STENCIL_TEST)},
      {"viewport", GL_VIEWPORT_BIT, [](int v) { glcltViewport(v ? 4 : 0, v ? 8 : 0, v ? 16 : 64, v ? 20 : 48); },
       reads(GL_VIEWPORT, 4)},
      {"depth range", GL_VIEWPORT_BIT, [](int v) { glcltDepthRange(v ? 0.25 : 0.0, v ? 0.75 : 1.0); },
       reads(GL_DEPTH_RANGE, 2)},
      {"matrix mode", GL_TRANSFORM_BIT, [](int v) { glcltMatrixMode(v ? GL_PROJECTION : GL_MODELVIEW); },
       reads(GL_MATRIX_MODE, 1)},
      {"normalize enable", GL_TRANSFORM_BIT, toggle(GL_NORMALIZE), readsEnable(GL_NORMALIZE)},
      {"clip plane 2 enable", GL_TRANSFORM_BIT, toggle(GL_CLIP_PLANE2), readsEnable(GL_CLIP_PLANE2)},
      {"alpha function", GL_COLOR_BUFFER_BIT, [](int v) { glcltAlphaFunc(v ? GL_GREATER : GL_ALWAYS, v ? 0.5f : 0); },
       [](GLContext*) {
         auto p = query(GL_ALPHA_TEST_FUNC, 1);
         p.push_back(query(GL_ALPHA_TEST_REF, 1)[0]);
         return p;
       }},
      {"blend function", GL_COLOR_BUFFER_BIT,
       [](int v) { glcltBlendFunc(v ? GL_SRC_ALPHA : GL_ONE, v ? GL_ONE_MINUS_SRC_ALPHA : GL_ZERO); },
       [](GLContext*) {
         auto p = query(GL_BLEND_SRC, 1);
         p.push_back(query(GL_BLEND_DST, 1)[0]);
         return p;
       }},
      {"logic op", GL_COLOR_BUFFER_BIT, [](int v) { glcltLogicOp(v ? GL_XOR : GL_COPY); }, reads(GL_LOGIC_OP_MODE, 1)},
      {"colour clear value", GL_COLOR_BUFFER_BIT, [](int v) { glcltClearColor(v ? 0.5f : 0.0f, 0.0f, v, 0.0f); },
       reads(GL_COLOR_CLEAR_VALUE, 4)},
      {"colour write mask", GL_COLOR_BUFFER_BIT, [](int v) { glcltColorMask(1, v ? 0 : 1, 1, v ? 0 : 1); },
       reads(GL_COLOR_WRITEMASK, 4)},
      {"draw buffer", GL_COLOR_BUFFER_BIT, [](int v) { glcltDrawBuffer(v ? GL_FRONT : GL_BACK); },
       reads(GL_DRAW_BUFFER, 1)},
      {"blend enable", GL_COLOR_BUFFER_BIT, toggle(GL_BLEND), readsEnable(GL_BLEND)},
      {"dither enable", GL_COLOR_BUFFER_BIT, [](int v) { v ? glcltDisable(GL_DITHER) : glcltEnable(GL_DITHER); },
       readsEnable(GL_DITHER)},
      {"alpha test enable", GL_COLOR_BUFFER_BIT, toggle(GL_ALPHA_TEST), readsEnable(GL_ALPHA_TEST)},
      {"fog hint", GL_HINT_BIT, [](int v) { glcltHint(GL_FOG_HINT, v ? GL_NICEST : GL_DONT_CARE); },
       reads(GL_FOG_HINT, 1)},
      {"perspective correction hint", GL_HINT_BIT,
       [](int v) { glcltHint(GL_PERSPECTIVE_CORRECTION_HINT, v ? GL_FASTEST : GL_DONT_CARE); },
       reads(GL_PERSPECTIVE_CORRECTION_HINT, 1)},
      {"map 2 grid", GL_EVAL_BIT,
       [](int v) { glcltMapGrid2f(v ? 8 : 1, 0.0f, v ? 2.0f : 1.0f, v ? 4 : 1, 0.0f, 1.0f); },
       [](GLContext*) {
         // The domain comes first, then the segment counts: {0, 1, 0, 1, 1, 1} for value 0 and {0,
         // 2, 0, 1, 8, 4} for value 1.
         auto p = query(GL_MAP2_GRID_DOMAIN, 4);
         const auto n = query(GL_MAP2_GRID_SEGMENTS, 2);
         p.insert(p.end(), n.begin(), n.end());
         return p;
       }},
      {"auto normal enable", GL_EVAL_BIT, toggle(GL_AUTO_NORMAL), readsEnable(GL_AUTO_NORMAL)},
      {"map2 vertex 3 enable", GL_EVAL_BIT, toggle(GL_MAP2_VERTEX_3), readsEnable(GL_MAP2_VERTEX_3)},
      {"texture environment mode", GL_TEXTURE_BIT,
       [](int v) { glcltTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, v ? GL_DECAL : GL_MODULATE); },
       [](GLContext* gc) { return std::vector<double>{static_cast<double>(gc->texture.env.mode)}; }},
      {"texture 2-D wrap", GL_TEXTURE_BIT,
       [](int v) { glcltTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, v ? GL_CLAMP : GL_REPEAT); },
       [](GLContext* gc) {
         // glGet does not return texture parameters, so the wrap mode is read from the context's
         // record for the 2-D target.
         return std::vector<double>{static_cast<double>(gc->textureTargets.params[TEXTURE_TARGET_2D].wrapS)};
       }},
      {"texture 2-D enable", GL_TEXTURE_BIT, toggle(GL_TEXTURE_2D), readsEnable(GL_TEXTURE_2D)},
      {"texture generation s enable", GL_TEXTURE_BIT, toggle(GL_TEXTURE_GEN_S), readsEnable(GL_TEXTURE_GEN_S)},
      {"scissor box", GL_SCISSOR_BIT, [](int v) { glcltScissor(v ? 2 : 0, v ? 3 : 0, v ? 10 : 64, v ? 12 : 48); },
       reads(GL_SCISSOR_BOX, 4)},
      {"scissor test enable", GL_SCISSOR_BIT, toggle(GL_SCISSOR_TEST), readsEnable(GL_SCISSOR_TEST)},
  };
  return rows;
}

// Tells which rows GL_ENABLE_BIT also covers, judged by the label alone. A capability row without
// the word would fail the test of the other groups, because the enable group would restore it
// there.
bool isEnableRow(const GroupRow& r) { return std::string(r.what).find("enable") != std::string::npos; }

// Each row is tested twice: pushed with its own group, where the change must vanish, and pushed
// with all the others, where it must stay. The two together show that the state belongs to this
// group and to no other.
TEST_F(AttributeStackTest, EachGroupGivesBackItsStateAndLeavesOtherGroupsAlone) {
  for (const GroupRow& r : groupRows()) {
    SCOPED_TRACE(r.what);
    r.set(0);
    const auto before = r.read(gc_);
    glcltPushAttrib(r.group);
    r.set(1);
    const auto changed = r.read(gc_);
    // Guards the next check: if both values read alike, the comparison after the pop would hold
    // even if nothing had been restored.
    EXPECT_NE(changed, before) << "the second value is a change";
    glcltPopAttrib();
    EXPECT_EQ(r.read(gc_), before) << "restored by its own group";

    // Pushed with every other group, the change stays.
    const GLbitfield others = GL_ALL_ATTRIB_BITS & ~r.group & ~(isEnableRow(r) ? GL_ENABLE_BIT : 0u);
    // An enable row leaves out GL_ENABLE_BIT too. Capabilities belong to two groups, for example
    // GL_DEPTH_TEST to the depth and the enable group, and either one would bring the old value
    // back.
    glcltPushAttrib(others);
    r.set(1);
    glcltPopAttrib();
    EXPECT_EQ(r.read(gc_), changed) << "a group not pushed is not restored";
    // The second pop left value 1 in place on purpose, so it is put back by hand before the next
    // row runs.
    r.set(0);
    EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Uses only the enable rows of the table and checks them first with the enable group alone, then
// with both groups that hold the capability.
TEST_F(AttributeStackTest, TheEnableGroupGivesBackEveryCapability) {
  for (const GroupRow& r : groupRows()) {
    if (!isEnableRow(r)) continue;
    SCOPED_TRACE(r.what);
    r.set(0);
    const auto before = r.read(gc_);
    glcltPushAttrib(GL_ENABLE_BIT);
    r.set(1);
    glcltPopAttrib();
    EXPECT_EQ(r.read(gc_), before);
    // With its own group and the enable group, it is saved once and restored.
    glcltPushAttrib(GL_ENABLE_BIT | r.group);
    r.set(1);
    glcltPopAttrib();
    EXPECT_EQ(r.read(gc_), before);
  }
}

TEST_F(AttributeStackTest, AllGroupsAtOnceGiveBackEveryRow) {
  // Setting and reading need separate loops because rows share state. The first raster position
  // row sets (-0.5, -0.25), and the bitmap row then sets (0, 0); a reading taken between the two
  // would not match what the push saves.
  for (const GroupRow& r : groupRows()) r.set(0);
  std::vector<std::vector<double>> before;
  for (const GroupRow& r : groupRows()) before.push_back(r.read(gc_));
  glcltPushAttrib(GL_ALL_ATTRIB_BITS);
  for (const GroupRow& r : groupRows()) r.set(1);
  glcltPopAttrib();
  for (size_t i = 0; i < groupRows().size(); ++i) EXPECT_EQ(groupRows()[i].read(gc_), before[i]) << groupRows()[i].what;
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(AttributeStackTest, TheBoardRegistersFollowThePop) {
  glcltEnable(GL_DEPTH_TEST);
  glcltDepthFunc(GL_LESS);
  // The board's code for GL_LESS is taken from the register source itself, so the test does not
  // depend on how the board numbers its compare functions.
  const ULONG lessCode = fb()->depthFunc;
  glcltPushAttrib(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
  glcltDepthFunc(GL_GREATER);
  glcltDisable(GL_DEPTH_TEST);
  glcltEnable(GL_BLEND);
  glcltBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // These two checks show that the changes reached the board. Without them, the register checks
  // after the pop could hold although nothing had been restored.
  ASSERT_NE(fb()->depthFunc, lessCode);
  ASSERT_EQ(fb()->blendEnable, 1u);
  // The set-up commands leave change and dirty flags behind. Both kinds are cleared here, so any
  // flag found after the pop was raised by the pop.
  gc_->changeFlags = 0;
  for (ULONG& w : fb()->fbDirtyFlags) w = 0;
  glcltPopAttrib();
  EXPECT_EQ(fb()->depthFunc, lessCode);
  EXPECT_EQ(fb()->depthTestEnable, 1u);
  EXPECT_EQ(fb()->blendEnable, 0u);
  EXPECT_NE(dirtyOr(), 0u) << "the restored registers are loaded again";
  EXPECT_NE(gc_->changeFlags & CHANGE_BOARD_STATE, 0u);
  EXPECT_NE(gc_->changeFlags & CHANGE_DEPTH_WRITES, 0u) << "the depth test enable reaches the pipeline";
}

// The board's register sources a pop gives back, one row per piece of board
// state: the word read before the push must be there again after the pop.
TEST_F(AttributeStackTest, EveryBoardRegisterSourceComesBack) {
  constexpr ULONG kStencilPlanes = 0xF;  // the board's four stencil planes: the mask beyond them is not used
  const struct {
    const char* what;
    GLbitfield group;
    // Makes one change away from the state the context starts with. No value for the way back is
    // needed, since the pop has to provide it.
    std::function<void()> change;
    std::function<std::vector<double>(const FrameBufferObject*)> board;
  } rows[] = {
      {"stencil function", GL_STENCIL_BUFFER_BIT, [] { glcltStencilFunc(GL_NOTEQUAL, 5, 0x3); },
       [](const FrameBufferObject* f) {
         // The mask is cut to the four planes before comparing: all ones and 0xF both count as 15,
         // while the 0x3 set by this row counts as 3.
         return std::vector<double>{double(f->stencilFunc), double(f->stencilRef),
                                    double(f->stencilValueMask & kStencilPlanes)};
       }},
      {"stencil operations", GL_STENCIL_BUFFER_BIT, [] { glcltStencilOp(GL_INCR, GL_ZERO, GL_INVERT); },
       [](const FrameBufferObject* f) {
         return std::vector<double>{double(f->stencilFail), double(f->stencilDepthFail), double(f->stencilPass)};
       }},
      {"stencil write mask", GL_STENCIL_BUFFER_BIT, [] { glcltStencilMask(0x5); },
       [](const FrameBufferObject* f) { return std::vector<double>{double(f->stencilWriteMask)}; }},
      {"stencil test", GL_ENABLE_BIT, [] { glcltEnable(GL_STENCIL_TEST); },
       [](const FrameBufferObject* f) { return std::vector<double>{double(f->stencilEnable)}; }},
      {"alpha test", GL_COLOR_BUFFER_BIT,
       [] {
         glcltEnable(GL_ALPHA_TEST);
         glcltAlphaFunc(GL_LESS, 0.25f);
       },
       [](const FrameBufferObject* f) {
         return std::vector<double>{double(f->alphaEnable), double(f->alphaFunc), double(f->alphaRef)};
       }},
      {"logic op", GL_COLOR_BUFFER_BIT,
       [] {
         glcltEnable(GL_COLOR_LOGIC_OP);
         glcltLogicOp(GL_XOR);
       },
       [](const FrameBufferObject* f) {
         return std::vector<double>{double(f->rasterOp), double(f->rasterOpEnable)};
       }},
      {"colour write mask", GL_COLOR_BUFFER_BIT, [] { glcltColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE); },
       [](const FrameBufferObject* f) {
         return std::vector<double>{double(f->redEnable), double(f->greenEnable), double(f->blueEnable),
                                    double(f->alphaWriteEnable)};
       }},
      {"clear values", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
       [] {
         // The clear values lie in three groups, colour, depth and stencil, so this row pushes all
         // three bits and checks them with one pop.
         glcltClearColor(0.5f, 0.25f, 1.0f, 0.0f);
         glcltClearDepth(0.25);
         glcltClearStencil(3);
       },
       [](const FrameBufferObject* f) {
         return std::vector<double>{f->clearColor[0], f->clearColor[1], f->clearColor[2],
                                    f->clearColor[3], f->clearDepth,    double(f->clearStencil)};
       }},
      {"dither", GL_COLOR_BUFFER_BIT, [] { glcltDisable(GL_DITHER); },
       [](const FrameBufferObject* f) { return std::vector<double>{double(f->ditherEnable)}; }},
      {"depth write mask", GL_DEPTH_BUFFER_BIT, [] { glcltDepthMask(GL_FALSE); },
       [](const FrameBufferObject* f) { return std::vector<double>{double(f->depthWriteEnable)}; }},
      {"polygon stipple", GL_POLYGON_STIPPLE_BIT | GL_POLYGON_BIT,
       [] {
         GLubyte rows[128];
         // An exclusive-or with a constant maps different i to different bytes, so all 128 bytes
         // differ and a misplaced row would show.
         for (int i = 0; i < 128; ++i) rows[i] = static_cast<GLubyte>(0x55 ^ i);
         glcltPolygonStipple(rows);
         glcltEnable(GL_POLYGON_STIPPLE);
       },
       [](const FrameBufferObject* f) {
         // The pattern words come first and the enable is added as the last element. They belong
         // to different groups, which is why the row pushes both the stipple and the polygon bit.
         std::vector<double> v(f->polyStipple, f->polyStipple + SSR_STIPPLE_ROWS);
         v.push_back(double(f->polyStippleEnable));
         return v;
       }},
  };
  // The rows run one after another on the same context, so each pop also provides the starting
  // state of the next row.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const auto before = r.board(fb());
    glcltPushAttrib(r.group);
    r.change();
    // The register source is read straight after the command, with no drawing in between, so the
    // command itself must have updated it.
    EXPECT_NE(r.board(fb()), before) << "the change reaches the board";
    glcltPopAttrib();
    EXPECT_EQ(r.board(fb()), before);
    EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// All groups are pushed, so the pop has every one of them to go through, yet it may raise no flag
// for values that did not change. Otherwise each push and pop pair would cost a reload of the
// board. settle() stands after the push so that only the pop is measured.
TEST_F(AttributeStackTest, APopOfUnchangedStateSendsNothingToTheBoard) {
  glcltPushAttrib(GL_ALL_ATTRIB_BITS);
  settle();
  glcltPopAttrib();
  EXPECT_EQ(dirtyOr(), 0u);
  EXPECT_EQ(gc_->changeFlags, 0u);
}

// The point size changes from 1 to 5 while the inner level is on top, but only the outer level
// holds its group. The inner pop must therefore leave 5, and the outer level must still be able to
// give back 1.
TEST_F(AttributeStackTest, AChangeAtAnInnerLevelOfAGroupPushedOnlyOutsideIsRestoredByTheOuterPop) {
  glcltPushAttrib(GL_POINT_BIT);
  glcltPushAttrib(GL_DEPTH_BUFFER_BIT);
  glcltPointSize(5.0f);
  glcltPopAttrib();
  EXPECT_EQ(query(GL_POINT_SIZE, 1)[0], 5.0) << "the inner level did not save the point size";
  glcltPopAttrib();
  EXPECT_EQ(query(GL_POINT_SIZE, 1)[0], 1.0);
}

// The size 4 is set before the inner push, so it is the inner level's saved value and the outer
// level's change. The inner pop keeps 4 and the outer pop returns to 1.
TEST_F(AttributeStackTest, AChangeBeforeAnInnerPushBelongsToTheOuterLevel) {
  glcltPushAttrib(GL_POINT_BIT);
  glcltPointSize(4.0f);
  glcltPushAttrib(GL_POINT_BIT);
  glcltPopAttrib();
  EXPECT_EQ(query(GL_POINT_SIZE, 1)[0], 4.0);
  glcltPopAttrib();
  EXPECT_EQ(query(GL_POINT_SIZE, 1)[0], 1.0);
  // Changed at both levels: each pop gives back its own level's value.
  glcltPushAttrib(GL_LINE_BIT);
  glcltLineWidth(2.0f);
  glcltPushAttrib(GL_LINE_BIT);
  glcltLineWidth(3.0f);
  glcltPopAttrib();
  EXPECT_EQ(query(GL_LINE_WIDTH, 1)[0], 2.0);
  glcltPopAttrib();
  EXPECT_EQ(query(GL_LINE_WIDTH, 1)[0], 1.0);
}

// A pop goes back to the state at the push, not to the defaults. The write mask was already off at
// that time and stays off, in the query and on the board, while the depth function returns to
// GL_LESS.
TEST_F(AttributeStackTest, AChangeMadeBeforeThePushIsNotUndone) {
  glcltDepthMask(GL_FALSE);
  glcltPushAttrib(GL_DEPTH_BUFFER_BIT);
  glcltDepthFunc(GL_GREATER);
  glcltPopAttrib();
  EXPECT_EQ(query(GL_DEPTH_WRITEMASK, 1)[0], 0.0);
  EXPECT_EQ(query(GL_DEPTH_FUNC, 1)[0], static_cast<double>(GL_LESS));
  EXPECT_EQ(fb()->depthWriteEnable, 0u);
}

TEST_F(AttributeStackTest, TheViewportIsRestoredInMirroredDepthMode) {
  // An application that flips the depth range every frame.
  for (int i = 0; i < 8; ++i) glcltDepthRange(i % 2 ? 0.0 : 1.0, i % 2 ? 1.0 : 0.0);
  // The eight calls alternate between (1, 0) and (0, 1) and end with (0, 1). The assertion makes
  // sure that this put the context into the mode under test; otherwise only the ordinary viewport
  // restore would be checked.
  ASSERT_TRUE(testFlag(gc_, CF_MIRRORED_DEPTH));
  glcltViewport(1, 2, 30, 40);
  glcltPushAttrib(GL_VIEWPORT_BIT);
  glcltViewport(5, 6, 7, 8);
  glcltPopAttrib();
  EXPECT_EQ(query(GL_VIEWPORT, 4), (std::vector<double>{1, 2, 30, 40}));
}

TEST_F(AttributeStackTest, StackErrorsChangeNothing) {
  const struct {
    const char* what;
    std::function<void()> act;
    GLenum error;
    // The depth after the failing call: a refused command neither adds nor removes a level. Of the
    // seventeen pushes sixteen succeed, so the depth stays at 16.
    GLint depthAfter;
  } cases[] = {
      {"a mask beyond the groups", [] { glcltPushAttrib(~GLbitfield{0}); }, GL_INVALID_VALUE, 0},
      {"a pop with nothing pushed", [] { glcltPopAttrib(); }, GL_STACK_UNDERFLOW, 0},
      {"a seventeenth push",
       [] {
         for (int i = 0; i < 17; ++i) glcltPushAttrib(GL_POINT_BIT);
       },
       GL_STACK_OVERFLOW, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    // Reading the error also clears it, so the next case starts without one.
    EXPECT_EQ(glcltGetError(), c.error);
    EXPECT_EQ(depth(), c.depthAfter);
    while (depth() > 0) glcltPopAttrib();
  }
  GLint maxDepth = 0;
  glcltGetIntegerv(GL_MAX_ATTRIB_STACK_DEPTH, &maxDepth);
  EXPECT_EQ(maxDepth, 16);
  // The counterpart to the first case: all the defined groups together are a valid mask, and the
  // stack still works after the errors.
  glcltPushAttrib(GL_ALL_ATTRIB_BITS);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(depth(), 1);
  glcltPopAttrib();
  EXPECT_EQ(depth(), 0);
}

// The push before glBegin gives the inner pop a level it could remove. If just one of the inner
// commands took effect, the depth would end at 2 or 0 instead of 1. Error and depth are read after
// glEnd because those queries are not allowed between glBegin and glEnd either.
TEST_F(AttributeStackTest, InsideBeginBothCommandsAreRefused) {
  glcltPushAttrib(GL_POINT_BIT);
  glcltBegin(GL_POINTS);
  glcltPushAttrib(GL_POINT_BIT);
  glcltPopAttrib();
  glcltEnd();
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(depth(), 1);
  glcltPopAttrib();
}

// The first push allocates the level's record, which stays for reuse, so three rounds leave one
// extra block. A pixel map copy that was not freed would add to the count in every round.
TEST_F(AttributeStackTest, PixelMapCopiesAreFreedWhenNoEntryTakesThemOver) {
  const size_t blocks = liveBlocks();
  for (int i = 0; i < 3; ++i) {
    glcltPushAttrib(GL_PIXEL_MODE_BIT);
    glcltPopAttrib();
  }
  EXPECT_EQ(liveBlocks(), blocks + 1) << "only the level's record is kept";
}

TEST_F(AttributeStackTest, EveryAllocationOfAPushFailingInTurnPushesNothingAndLeaksNothing) {
  // A size other than the default of 1, so that getting 2 back at the end proves that the value
  // was really saved.
  glcltPointSize(2.0f);
  const size_t blocks = liveBlocks();
  // The push is tried again with a later allocation failing each time, until one attempt succeeds.
  // That attempt does not pop, so its level is still on the stack after the walk.
  const uint32_t pushedAt = zt::WalkAllocationFailures(
      100,
      [&] {
        glcltPushAttrib(GL_ALL_ATTRIB_BITS);
        return depth() == 1;
      },
      [&](uint32_t n, bool pushed) {
        if (pushed) return;
        EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY)) << n;
        EXPECT_EQ(depth(), 0) << n;
        // The count may be either number: it depends on whether the record had been allocated
        // before the failure. Everything else the push had obtained by then must be released.
        EXPECT_LE(liveBlocks(), blocks + 1) << "at most the level's kept record, allocation " << n;
      });
  ASSERT_GT(pushedAt, 2u) << "the record, the restore list and the map copies are allocated";
  // Shows that the level pushed after all those failures is complete: the size goes from 2 to 7
  // and back to 2, and after the pop the record is the only block left.
  glcltPointSize(7.0f);
  glcltPopAttrib();
  EXPECT_EQ(query(GL_POINT_SIZE, 1)[0], 2.0);
  EXPECT_EQ(liveBlocks(), blocks + 1);
}

// ---------------------------------------------------------------------------
// DrvCopyContext.

TEST_F(AttributeStackTest, CopyContextCopiesTheChosenGroupsIntoTheDestinationsBoard) {
  // The next call of current() replaces gc_ and adds a handle to contexts_, so the source's
  // pointer and handle have to be kept before it.
  GLContext* source = gc_;
  const ULONG_PTR sourceHandle = contexts_.back();
  glcltDepthFunc(GL_GREATER);
  glcltEnable(GL_BLEND);
  glcltPointSize(3.0f);
  GLContext* destination = current();
  ASSERT_NE(destination, nullptr);
  const ULONG_PTR destinationHandle = contexts_.back();
  // The new context still has the default depth function, so this is its board code for GL_LESS,
  // which the copy has to replace.
  const ULONG lessCode = destination->frameBuffer->depthFunc;
  // Cleared so that CHANGE_ALL below can only come from the copy.
  destination->changeFlags = 0;
  EXPECT_TRUE(DrvCopyContext(sourceHandle, destinationHandle, GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT));
  EXPECT_EQ(destination->depth.func, static_cast<GLenum>(GL_GREATER));
  EXPECT_EQ(destination->enable.blend, 1);
  EXPECT_EQ(destination->frameBuffer->blendEnable, 1u);
  EXPECT_NE(destination->frameBuffer->depthFunc, lessCode);
  // The source's own register source serves as the expected value, which avoids writing down the
  // board's code for GL_GREATER.
  EXPECT_EQ(destination->frameBuffer->depthFunc, source->frameBuffer->depthFunc);
  // The source has size 3, so a copy that ignored the mask would show up here.
  EXPECT_EQ(destination->point.size, 1.0f) << "the point group was not asked for";
  EXPECT_EQ(destination->changeFlags, CHANGE_ALL);
  EXPECT_EQ(source->depth.func, static_cast<GLenum>(GL_GREATER));
}

}  // namespace
}  // namespace oglt
