// Every pname of glGetBooleanv, glGetIntegerv, glGetFloatv and glGetDoublev
// as an application reads it after a script of state changes: one table of
// the values GL 1.1's defaults and the script give, each read in all four
// types and checked against GL's conversions computed here: floats rounded
// to the nearest integer (halves away from zero), colours and normals mapped
// so that 1.0 is the largest integer and -1.0 the smallest, enums and
// counts exact, booleans non-zero.
#include <climits>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "context_fixture.h"
#include "current_context_fixture.h"
#include "oglnt/driver_exports.h"
#include "oglnt/state_queries.h"
#include "opengl32/opengl32.h"

namespace oglt {
namespace {

// How a pname's value reaches each type.
enum class Form {
  EXACT,         // enums, counts and whole numbers: every type answers the number
  FLOAT,         // a float: the integer answer is the nearest integer
  COLOR,         // a colour or normal component on the integer scale
  SCALED_COLOR,  // a colour kept on the colour buffer's scale: within a float's rounding
  BOOLEAN,       // 0 or 1
};

// One expectation: the pname, the rule by which its value reaches the four types, and the values
// themselves.
struct Row {
  GLenum pname;
  Form form;
  // As many entries as the query must write; checkRow also demands that the element after the last
  // one stays untouched.
  std::vector<double> values;
  const char* shows;
};

// The nearest integer, halves away from zero.
double nearestAwayFromZero(double v) { return v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// A component on the integer scale: 1.0 is 2^31 - 1, -1.0 is -2^31, linear
// between (within one unit, which the map leaves free).
double colorAsInteger(double v) {
  // The ends are answered separately because the linear formula would give -2147483647 for -1.0,
  // one short of INT_MIN.
  if (v >= 1.0) return INT_MAX;
  if (v <= -1.0) return INT_MIN;
  // The result is left unrounded, 1073741823.5 for 0.5, and the caller compares with a tolerance
  // of one unit.
  return v * 2147483647.0;
}

// Exact as a double, a float and an int, and no value of the table, so one marker serves three of
// the four types.
constexpr double kUnwritten = -777.0;

// Supplies the state script on top of the current context. The script has to run before the table
// is checked, since the rows describe the state it leaves.
class StateQueryTableTest : public CurrentContextTest {
 protected:
  void TearDown() override {
    CurrentContextTest::TearDown();
    // Read after the base class has torn down, so a context count that does not return to zero
    // fails the test even if its queries passed.
    EXPECT_EQ(CWdContextCount, 0);
  }

  // The state script: every group changed away from its default where the
  // driver has the command.
  void runStateScript() {
    // The four components differ, so a swapped pair shows, and each is exact in binary, so the
    // float and double answers can be compared for equality.
    glColor4f(0.25f, 0.5f, 0.125f, 0.75f);
    glNormal3f(0.5f, -0.25f, 1.0f);
    // The halves are chosen for the integer answers: they separate rounding away from zero (-2.5
    // to -3) from rounding to even (-2) and from truncation.
    glTexCoord4f(1.5f, -2.5f, 0.5f, 2.0f);
    glEdgeFlag(GL_FALSE);
    glPointSize(3.0f);
    glLineWidth(2.0f);
    glLineStipple(3, 0xF0F0);
    // Only the front face is changed, so the two values of GL_POLYGON_MODE differ and their order
    // is checked.
    glPolygonMode(GL_FRONT, GL_LINE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
    glShadeModel(GL_FLAT);
    glPolygonOffset(2.5f, -0.6f);
    glColorMaterial(GL_BACK, GL_SPECULAR);
    const GLfloat ambient[4] = {0.5f, 0.25f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_DENSITY, 0.75f);
    glFogf(GL_FOG_START, -2.5f);
    glFogf(GL_FOG_END, 10.5f);
    glFogi(GL_FOG_INDEX, 3);
    // Unlike the other colours this one is compared with a tolerance: 0.25 becomes 63.75 on the 0
    // to 255 scale, and the way back may be off by a float's rounding.
    const GLfloat fog[4] = {0.5f, 0.25f, 1.0f, 0.0f};
    glFogfv(GL_FOG_COLOR, fog);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    // Accumulation clear values may be negative, so -1.0 reaches the lower end of the integer
    // scale, which the other colours of the script do not.
    glClearAccum(-0.5f, 0.25f, -1.0f, 1.0f);
    glClearDepth(0.5);
    glClearStencil(3);
    glDepthRange(0.25, 0.75);
    glDepthFunc(GL_GEQUAL);
    glDepthMask(GL_FALSE);
    // Alternating values, so that an answer with its components shifted by one fails.
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glAlphaFunc(GL_GREATER, 0.5f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLogicOp(GL_XOR);
    // Reference, compare mask and the write mask set below are three different numbers that fit in
    // the board's four stencil planes, so none can pass for another.
    glStencilFunc(GL_EQUAL, 2, 0x7);
    glStencilOp(GL_INCR, GL_DECR, GL_REPLACE);
    glStencilMask(5);
    // A double-buffered context starts with GL_BACK for both drawing and reading, so GL_FRONT
    // shows that the commands took effect.
    glDrawBuffer(GL_FRONT);
    glReadBuffer(GL_FRONT);
    glViewport(2, 3, 40, 30);
    glScissor(1, 2, 30, 20);
    glMatrixMode(GL_MODELVIEW);
    // The push raises the depth to 2 before the matrix is changed; the commands after it act on
    // the new top alone.
    glPushMatrix();
    glScalef(2.0f, 0.5f, -1.0f);
    // GL multiplies on the right, so the translation is scaled: (2 * 1.5, 0.5 * -2.5, -1 * 3) =
    // (3, -1.25, -3), the last column of the expected matrix.
    glTranslatef(1.5f, -2.5f, 3.0f);
    glMatrixMode(GL_PROJECTION);
    // Two pushes here against one for the modelview stack and none for the texture stack give
    // depths 3, 2 and 1, so no stack can answer for another.
    glPushMatrix();
    glPushMatrix();
    // A push copies the top matrix and glOrtho multiplies onto it, so the identity is needed for
    // the expected matrix to be that of glOrtho alone.
    glLoadIdentity();
    // With every range from -1 to 1 the scales are 2 / 2 = 1 in x and y and -2 / 2 = -1 in z, and
    // the translation is zero.
    glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    // The mode left here is the one GL_MATRIX_MODE must answer, so a later matrix command in the
    // script would have to restore it.
    glMatrixMode(GL_TEXTURE);
    glEnable(GL_FOG);
    glEnable(GL_LIGHT3);
    glEnable(GL_CULL_FACE);
    glEnable(GL_CLIP_PLANE2);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_POLYGON_OFFSET_LINE);
    // Dithering is the one capability here that GL starts enabled, so it is disabled to differ
    // from its default.
    glDisable(GL_DITHER);
    // Just one array is enabled. The sizes, types and strides set below are answered whether or
    // not their array is enabled.
    glEnableClientState(GL_NORMAL_ARRAY);
    // The six strides are all different, as are the five types, so an answer taken from another
    // array's state fails.
    glVertexPointer(3, GL_SHORT, 12, arrays_);
    glNormalPointer(GL_BYTE, 6, arrays_);
    glColorPointer(3, GL_UNSIGNED_BYTE, 8, arrays_);
    glIndexPointer(GL_INT, 16, arrays_);
    // A stride of 0 means tightly packed, yet the query must answer the 0 as given, not the 16
    // bytes that two doubles take.
    glTexCoordPointer(2, GL_DOUBLE, 0, arrays_);
    glEdgeFlagPointer(4, arrays_);
    // GL keeps an error until it is read, so one check after the last command covers the whole
    // script.
    ASSERT_EQ(glGetError(), GL_NO_ERROR) << "the script itself";
  }

  // Gives the array pointers a valid address; nothing is drawn from it. As a member it outlives
  // the call that hands the address over.
  unsigned char arrays_[64] = {};
};

// Defined above the table because namespace-scope objects of one source file are initialised in
// the order of their definitions, and the table copies it. The identity reads the same by rows and
// by columns.
const std::vector<double> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// After the script; the pnames the script does not touch answer GL 1.1's
// defaults and this board's limits.
const Row kRows[] = {
    // Current values.
    {GL_CURRENT_COLOR, Form::COLOR, {0.25, 0.5, 0.125, 0.75}, "glColor4f"},
    {GL_CURRENT_NORMAL, Form::COLOR, {0.5, -0.25, 1.0}, "glNormal3f: normals map as colours do"},
    {GL_CURRENT_TEXTURE_COORDS, Form::FLOAT, {1.5, -2.5, 0.5, 2.0}, "glTexCoord4f: 2, -3, 1, 2 as integers"},
    {GL_CURRENT_INDEX, Form::FLOAT, {1.0}, "1.0 in an RGBA context"},
    {GL_EDGE_FLAG, Form::BOOLEAN, {0}, "glEdgeFlag(GL_FALSE)"},
    // Points, lines, polygons.
    {GL_POINT_SIZE, Form::EXACT, {3}, "glPointSize"},
    {GL_POINT_SIZE_RANGE, Form::EXACT, {1, 11}, "the board's sizes"},
    {GL_POINT_SIZE_GRANULARITY, Form::FLOAT, {0.125}, "eighths: 0 as an integer"},
    {GL_LINE_WIDTH, Form::EXACT, {2}, "glLineWidth"},
    {GL_LINE_WIDTH_RANGE, Form::EXACT, {1, 11}, "the board's widths"},
    {GL_LINE_WIDTH_GRANULARITY, Form::EXACT, {1}, "whole widths"},
    {GL_LINE_STIPPLE_PATTERN, Form::EXACT, {0xF0F0}, "glLineStipple"},
    {GL_LINE_STIPPLE_REPEAT, Form::EXACT, {3}, "glLineStipple"},
    {GL_POLYGON_MODE, Form::EXACT, {GL_LINE, GL_FILL}, "front lines, back filled"},
    {GL_CULL_FACE_MODE, Form::EXACT, {GL_FRONT}, "glCullFace"},
    {GL_FRONT_FACE, Form::EXACT, {GL_CW}, "glFrontFace"},
    {GL_POLYGON_OFFSET_FACTOR, Form::FLOAT, {2.5}, "3 as an integer: the half goes away from zero"},
    {GL_POLYGON_OFFSET_UNITS, Form::FLOAT, {-0.6f}, "-1 as an integer, not truncate(-0.6 + 0.5) = 0"},
    // Lighting.
    {GL_SHADE_MODEL, Form::EXACT, {GL_FLAT}, "glShadeModel"},
    {GL_COLOR_MATERIAL_FACE, Form::EXACT, {GL_BACK}, "glColorMaterial"},
    {GL_COLOR_MATERIAL_PARAMETER, Form::EXACT, {GL_SPECULAR}, "glColorMaterial"},
    {GL_LIGHT_MODEL_AMBIENT, Form::COLOR, {0.5, 0.25, 0.0, 1.0}, "glLightModelfv"},
    {GL_LIGHT_MODEL_LOCAL_VIEWER, Form::BOOLEAN, {1}, "glLightModeli"},
    {GL_LIGHT_MODEL_TWO_SIDE, Form::BOOLEAN, {1}, "glLightModeli"},
    // Fog.
    {GL_FOG_MODE, Form::EXACT, {GL_LINEAR}, "glFogi"},
    {GL_FOG_DENSITY, Form::FLOAT, {0.75}, "1 as an integer"},
    {GL_FOG_START, Form::FLOAT, {-2.5}, "-3 as an integer"},
    {GL_FOG_END, Form::FLOAT, {10.5}, "11 as an integer"},
    {GL_FOG_INDEX, Form::FLOAT, {3}, "the index as given"},
    {GL_FOG_COLOR, Form::SCALED_COLOR, {0.5, 0.25, 1.0, 0.0}, "glFogfv"},
    // Buffers and their clear values.
    {GL_COLOR_CLEAR_VALUE, Form::COLOR, {0.25, 0.5, 0.75, 1.0}, "glClearColor"},
    {GL_ACCUM_CLEAR_VALUE, Form::COLOR, {-0.5, 0.25, -1.0, 1.0}, "glClearAccum: -1.0 is the smallest integer"},
    {GL_DEPTH_CLEAR_VALUE, Form::FLOAT, {0.5}, "glClearDepth"},
    {GL_STENCIL_CLEAR_VALUE, Form::EXACT, {3}, "glClearStencil"},
    {GL_INDEX_CLEAR_VALUE, Form::FLOAT, {0}, "default"},
    {GL_DEPTH_RANGE, Form::FLOAT, {0.25, 0.75}, "glDepthRange: both values"},
    {GL_DEPTH_FUNC, Form::EXACT, {GL_GEQUAL}, "glDepthFunc"},
    {GL_DEPTH_WRITEMASK, Form::BOOLEAN, {0}, "glDepthMask"},
    {GL_COLOR_WRITEMASK, Form::BOOLEAN, {1, 0, 1, 0}, "glColorMask"},
    {GL_INDEX_WRITEMASK, Form::EXACT, {0}, "no index planes in RGBA"},
    {GL_ALPHA_TEST_FUNC, Form::EXACT, {GL_GREATER}, "glAlphaFunc"},
    {GL_ALPHA_TEST_REF, Form::FLOAT, {0.5}, "glAlphaFunc"},
    {GL_BLEND_SRC, Form::EXACT, {GL_SRC_ALPHA}, "glBlendFunc"},
    {GL_BLEND_DST, Form::EXACT, {GL_ONE_MINUS_SRC_ALPHA}, "glBlendFunc"},
    {GL_LOGIC_OP_MODE, Form::EXACT, {GL_XOR}, "glLogicOp"},
    {GL_STENCIL_FUNC, Form::EXACT, {GL_EQUAL}, "glStencilFunc"},
    {GL_STENCIL_REF, Form::EXACT, {2}, "glStencilFunc"},
    {GL_STENCIL_VALUE_MASK, Form::EXACT, {7}, "glStencilFunc"},
    {GL_STENCIL_FAIL, Form::EXACT, {GL_INCR}, "glStencilOp"},
    {GL_STENCIL_PASS_DEPTH_FAIL, Form::EXACT, {GL_DECR}, "glStencilOp"},
    {GL_STENCIL_PASS_DEPTH_PASS, Form::EXACT, {GL_REPLACE}, "glStencilOp"},
    {GL_STENCIL_WRITEMASK, Form::EXACT, {5}, "glStencilMask"},
    {GL_DRAW_BUFFER, Form::EXACT, {GL_FRONT}, "glDrawBuffer"},
    {GL_READ_BUFFER, Form::EXACT, {GL_FRONT}, "glReadBuffer"},
    // Transformation.
    {GL_VIEWPORT, Form::EXACT, {2, 3, 40, 30}, "glViewport"},
    {GL_SCISSOR_BOX, Form::EXACT, {1, 2, 30, 20}, "glScissor"},
    {GL_MATRIX_MODE, Form::EXACT, {GL_TEXTURE}, "glMatrixMode"},
    {GL_MODELVIEW_MATRIX,
     Form::FLOAT,
     {2, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, -1, 0, 3, -1.25, -3, 1},
     "scale (2, 0.5, -1) then translate (1.5, -2.5, 3), by columns"},
    {GL_PROJECTION_MATRIX, Form::FLOAT, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}, "glOrtho of the unit cube"},
    {GL_TEXTURE_MATRIX, Form::FLOAT, kIdentity, "untouched"},
    {GL_MODELVIEW_STACK_DEPTH, Form::EXACT, {2}, "one push"},
    {GL_PROJECTION_STACK_DEPTH, Form::EXACT, {3}, "two pushes"},
    {GL_TEXTURE_STACK_DEPTH, Form::EXACT, {1}, "none pushed"},
    // Vertex arrays.
    {GL_VERTEX_ARRAY_SIZE, Form::EXACT, {3}, "glVertexPointer"},
    {GL_VERTEX_ARRAY_TYPE, Form::EXACT, {GL_SHORT}, "glVertexPointer"},
    {GL_VERTEX_ARRAY_STRIDE, Form::EXACT, {12}, "glVertexPointer"},
    {GL_NORMAL_ARRAY_TYPE, Form::EXACT, {GL_BYTE}, "glNormalPointer"},
    {GL_NORMAL_ARRAY_STRIDE, Form::EXACT, {6}, "glNormalPointer"},
    {GL_COLOR_ARRAY_SIZE, Form::EXACT, {3}, "glColorPointer"},
    {GL_COLOR_ARRAY_TYPE, Form::EXACT, {GL_UNSIGNED_BYTE}, "glColorPointer"},
    {GL_COLOR_ARRAY_STRIDE, Form::EXACT, {8}, "glColorPointer"},
    {GL_INDEX_ARRAY_TYPE, Form::EXACT, {GL_INT}, "glIndexPointer"},
    {GL_INDEX_ARRAY_STRIDE, Form::EXACT, {16}, "glIndexPointer"},
    {GL_TEXTURE_COORD_ARRAY_SIZE, Form::EXACT, {2}, "glTexCoordPointer"},
    {GL_TEXTURE_COORD_ARRAY_TYPE, Form::EXACT, {GL_DOUBLE}, "glTexCoordPointer"},
    {GL_TEXTURE_COORD_ARRAY_STRIDE, Form::EXACT, {0}, "glTexCoordPointer"},
    {GL_EDGE_FLAG_ARRAY_STRIDE, Form::EXACT, {4}, "glEdgeFlagPointer"},
    // Capabilities the script changed (the others answer FALSE but dithering).
    {GL_FOG, Form::BOOLEAN, {1}, "enabled"},
    {GL_LIGHT3, Form::BOOLEAN, {1}, "enabled"},
    {GL_CULL_FACE, Form::BOOLEAN, {1}, "enabled"},
    {GL_CLIP_PLANE2, Form::BOOLEAN, {1}, "enabled"},
    {GL_TEXTURE_GEN_T, Form::BOOLEAN, {1}, "enabled"},
    {GL_POLYGON_OFFSET_LINE, Form::BOOLEAN, {1}, "enabled"},
    {GL_DITHER, Form::BOOLEAN, {0}, "disabled: on by default"},
    {GL_NORMAL_ARRAY, Form::BOOLEAN, {1}, "glEnableClientState"},
    // Defaults the script leaves.
    {GL_RED_SCALE, Form::FLOAT, {1}, "default"},
    {GL_GREEN_SCALE, Form::FLOAT, {1}, "default"},
    {GL_BLUE_SCALE, Form::FLOAT, {1}, "default"},
    {GL_ALPHA_SCALE, Form::FLOAT, {1}, "default"},
    {GL_DEPTH_SCALE, Form::FLOAT, {1}, "default"},
    {GL_ZOOM_X, Form::FLOAT, {1}, "default"},
    {GL_ZOOM_Y, Form::FLOAT, {1}, "default"},
    {GL_PACK_ALIGNMENT, Form::EXACT, {4}, "default"},
    {GL_UNPACK_ALIGNMENT, Form::EXACT, {4}, "default"},
    {GL_PIXEL_MAP_I_TO_I_SIZE, Form::EXACT, {1}, "every map starts with one entry"},
    {GL_PIXEL_MAP_S_TO_S_SIZE, Form::EXACT, {1}, "default"},
    {GL_PIXEL_MAP_I_TO_R_SIZE, Form::EXACT, {1}, "default"},
    {GL_PIXEL_MAP_I_TO_G_SIZE, Form::EXACT, {1}, "default"},
    {GL_PIXEL_MAP_I_TO_B_SIZE, Form::EXACT, {1}, "default"},
    {GL_PIXEL_MAP_I_TO_A_SIZE, Form::EXACT, {1}, "default"},
    {GL_PIXEL_MAP_R_TO_R_SIZE, Form::EXACT, {1}, "default"},
    {GL_PIXEL_MAP_G_TO_G_SIZE, Form::EXACT, {1}, "default"},
    {GL_PIXEL_MAP_B_TO_B_SIZE, Form::EXACT, {1}, "default"},
    {GL_PIXEL_MAP_A_TO_A_SIZE, Form::EXACT, {1}, "default"},
    {GL_PERSPECTIVE_CORRECTION_HINT, Form::EXACT, {GL_DONT_CARE}, "default"},
    {GL_POINT_SMOOTH_HINT, Form::EXACT, {GL_DONT_CARE}, "default"},
    {GL_LINE_SMOOTH_HINT, Form::EXACT, {GL_DONT_CARE}, "default"},
    {GL_POLYGON_SMOOTH_HINT, Form::EXACT, {GL_DONT_CARE}, "default"},
    {GL_FOG_HINT, Form::EXACT, {GL_DONT_CARE}, "default"},
    {GL_LIST_BASE, Form::EXACT, {0}, "default"},
    {GL_LIST_MODE, Form::EXACT, {0}, "no list compiled"},
    {GL_LIST_INDEX, Form::EXACT, {0}, "no list compiled"},
    {GL_RENDER_MODE, Form::EXACT, {GL_RENDER}, "default"},
    {GL_ATTRIB_STACK_DEPTH, Form::EXACT, {0}, "nothing pushed"},
    // The visual.
    {GL_RGBA_MODE, Form::BOOLEAN, {1}, "RGBA format"},
    {GL_INDEX_MODE, Form::BOOLEAN, {0}, "RGBA format"},
    {GL_DOUBLEBUFFER, Form::BOOLEAN, {1}, "double-buffered format"},
    {GL_STEREO, Form::BOOLEAN, {0}, "the format has no stereo buffers"},
    {GL_AUX_BUFFERS, Form::EXACT, {0}, "none"},
    {GL_RED_BITS, Form::EXACT, {8}, "format"},
    {GL_GREEN_BITS, Form::EXACT, {8}, "format"},
    {GL_BLUE_BITS, Form::EXACT, {8}, "format"},
    {GL_ALPHA_BITS, Form::EXACT, {8}, "format"},
    {GL_INDEX_BITS, Form::EXACT, {0}, "RGBA"},
    {GL_DEPTH_BITS, Form::EXACT, {24}, "three bytes per depth element"},
    {GL_STENCIL_BITS, Form::EXACT, {4}, "the board's stencil planes"},
    {GL_ACCUM_RED_BITS, Form::EXACT, {16}, "the host accumulation buffer"},
    {GL_ACCUM_GREEN_BITS, Form::EXACT, {16}, "the host accumulation buffer"},
    {GL_ACCUM_BLUE_BITS, Form::EXACT, {16}, "the host accumulation buffer"},
    {GL_ACCUM_ALPHA_BITS, Form::EXACT, {16}, "the host accumulation buffer"},
    // Limits.
    {GL_MAX_EVAL_ORDER, Form::EXACT, {30}, "limit"},
    {GL_MAX_LIGHTS, Form::EXACT, {8}, "limit"},
    {GL_MAX_CLIP_PLANES, Form::EXACT, {6}, "limit"},
    {GL_MAX_TEXTURE_SIZE, Form::EXACT, {1024}, "11 levels"},
    {GL_MAX_PIXEL_MAP_TABLE, Form::EXACT, {65536}, "limit"},
    {GL_MAX_ATTRIB_STACK_DEPTH, Form::EXACT, {16}, "limit"},
    {GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, Form::EXACT, {16}, "limit"},
    {GL_MAX_MODELVIEW_STACK_DEPTH, Form::EXACT, {32}, "limit"},
    {GL_MAX_PROJECTION_STACK_DEPTH, Form::EXACT, {10}, "limit"},
    {GL_MAX_TEXTURE_STACK_DEPTH, Form::EXACT, {10}, "limit"},
    {GL_MAX_NAME_STACK_DEPTH, Form::EXACT, {128}, "limit"},
    {GL_MAX_LIST_NESTING, Form::EXACT, {64}, "limit"},
    {GL_MAX_VIEWPORT_DIMS, Form::EXACT, {1280, 1024}, "the screen"},
    {GL_SUBPIXEL_BITS, Form::EXACT, {3}, "limit"},
};

// A linear search that answers the first match, or null for a pname the table does not have; the
// second pass of the test uses the null to find what is still unchecked.
const Row* rowOf(GLenum pname) {
  for (const Row& r : kRows)
    if (r.pname == pname) return &r;
  return nullptr;
}

// Reads the pname in all four types into marked buffers, then compares value by value by the row's
// form, and last checks that nothing was written beyond the expected count. The context must
// already hold the state the row describes.
void checkRow(const Row& r, const std::string& name) {
  SCOPED_TRACE(name + ": " + r.shows);
  const size_t n = r.values.size();
  // Keeps index n, used for the guard below, inside the buffers, which have one element more than
  // the longest answer.
  ASSERT_LE(n, size_t{STATE_QUERY_MAX_VALUES});
  GLdouble d[STATE_QUERY_MAX_VALUES + 1];
  GLfloat f[STATE_QUERY_MAX_VALUES + 1];
  GLint i[STATE_QUERY_MAX_VALUES + 1];
  GLboolean b[STATE_QUERY_MAX_VALUES + 1];
  std::fill(std::begin(d), std::end(d), kUnwritten);
  std::fill(std::begin(f), std::end(f), static_cast<GLfloat>(kUnwritten));
  std::fill(std::begin(i), std::end(i), static_cast<GLint>(kUnwritten));
  // Neither GL_TRUE nor GL_FALSE, so an unwritten boolean fails whichever answer is expected.
  std::fill(std::begin(b), std::end(b), 0xEE);
  glGetDoublev(r.pname, d);
  glGetFloatv(r.pname, f);
  glGetIntegerv(r.pname, i);
  glGetBooleanv(r.pname, b);
  // Stops before the comparisons, as a rejected pname would leave nothing but markers to report.
  ASSERT_EQ(glGetError(), GL_NO_ERROR);
  for (size_t k = 0; k < n; ++k) {
    SCOPED_TRACE(testing::Message() << "value " << k);
    const double v = r.values[k];
    // What a float state variable can hold. Expectations go through it because a value such as 0.3
    // is not the same number as a double and as a float.
    const float vf = static_cast<float>(v);
    // The boolean comes from the value itself, not from its integer form: 0.125 is GL_TRUE
    // although its integer answer is 0.
    EXPECT_EQ(b[k], v != 0.0 ? GL_TRUE : GL_FALSE) << "boolean";
    switch (r.form) {
      case Form::EXACT:
      case Form::BOOLEAN:
        EXPECT_EQ(d[k], v);
        // Equality holds because the rows of these forms carry whole numbers small enough for a
        // float, the largest being 65536.
        EXPECT_EQ(f[k], vf);
        EXPECT_EQ(i[k], static_cast<GLint>(v));
        break;
      case Form::FLOAT:
        EXPECT_EQ(f[k], vf);
        // The double must be the stored float widened: for -0.6f it is not the double nearest to
        // -0.6.
        EXPECT_EQ(d[k], static_cast<double>(vf)) << "the float widened";
        // For example 0.75 gives 1, -2.5 gives -3 and 0.125 gives 0.
        EXPECT_EQ(i[k], nearestAwayFromZero(vf)) << "the nearest integer";
        break;
      case Form::COLOR:
        EXPECT_EQ(f[k], vf);
        EXPECT_EQ(d[k], static_cast<double>(vf));
        // One unit of slack accepts either neighbour of a product that is not whole: 0.5 maps to
        // 1073741823.5, so 1073741823 and 1073741824 both pass.
        EXPECT_NEAR(i[k], colorAsInteger(vf), 1.0) << "the integer scale";
        break;
      case Form::SCALED_COLOR:
        // Kept on the buffer's 0 to 255 scale and brought back by its inverse.
        EXPECT_NEAR(f[k], vf, 1e-6);
        EXPECT_NEAR(d[k], v, 1e-6);
        // The float tolerance carried to the integer scale: 2^31 * 1e-6 is about 2147 units.
        EXPECT_NEAR(i[k], colorAsInteger(v), 2147483648.0 * 1e-6);
        break;
    }
  }
  // Catches a query that writes too much: for GL_DEPTH_RANGE n is 2, so d[2] must still hold the
  // marker. One that writes too little has already failed above.
  EXPECT_EQ(d[n], kUnwritten) << "writes " << n << " values";
  EXPECT_EQ(f[n], static_cast<GLfloat>(kUnwritten));
  EXPECT_EQ(i[n], static_cast<GLint>(kUnwritten));
  EXPECT_EQ(b[n], 0xEE);
}

// Works in two passes: first the table's rows against the driver's answers, then the driver's own
// list of queries against the table, so that a query added to the driver without a row here is
// noticed.
TEST_F(StateQueryTableTest, EveryPnameAnswersTheScriptInEachType) {
  runStateScript();
  for (const Row& r : kRows) {
    // The lookup supplies the name for the trace; it has to be asserted first, because checkRow is
    // handed q->name.
    const StateQueryInfo* q = FindStateQuery(r.pname);
    ASSERT_NE(q, nullptr) << "pname " << r.pname << " (" << r.shows << ") is known";
    checkRow(r, q->name);
  }
  // Capabilities the script leaves answer GL's default: off, dithering aside.
  // Rows other developers make real answer through their own tests; they
  // are named here so a row without a table entry is seen.
  std::vector<std::string> untabled;
  for (size_t k = 0; k < kStateQueryCount; ++k) {
    const StateQueryInfo& q = kStateQueries[k];
    // Skips what the first pass has checked and the queries whose state is still marked pending.
    if (rowOf(q.pname) != nullptr || q.source == QuerySource::PENDING) continue;
    // Expecting 0 works for every capability left: dithering, the one that GL starts enabled, has
    // a row in the table and was skipped above.
    if (q.source == QuerySource::ENABLE) {
      // The temporary row lives until the call returns, which is enough since checkRow does not
      // keep the reference.
      checkRow(Row{q.pname, Form::BOOLEAN, {0}, "disabled by default"}, q.name);
      continue;
    }
    // Neither in the table nor a capability: the name is collected and printed, and the test does
    // not fail for it.
    untabled.push_back(q.name);
  }
  if (!untabled.empty()) {
    std::cout << "answered pnames outside this table:";
    for (const std::string& s : untabled) std::cout << ' ' << s;
    std::cout << '\n';
  }
}

// The GL 1.1 pnames of the simple-state queries: each is known, answered or
// waiting for its state, never GL_INVALID_ENUM.
TEST_F(StateQueryTableTest, EveryGl11PnameIsKnown) {
  // The pnames that mostly have no row in the table, because their state is a capability left
  // alone or is not changed by the script. The few listed in both places are simply looked up
  // twice.
  const GLenum gl11[] = {GL_CURRENT_RASTER_POSITION_VALID,
                         GL_CURRENT_RASTER_COLOR,
                         GL_CURRENT_RASTER_INDEX,
                         GL_CURRENT_RASTER_TEXTURE_COORDS,
                         GL_CURRENT_RASTER_POSITION,
                         GL_CURRENT_RASTER_DISTANCE,
                         GL_UNPACK_SWAP_BYTES,
                         GL_UNPACK_LSB_FIRST,
                         GL_UNPACK_ROW_LENGTH,
                         GL_UNPACK_SKIP_ROWS,
                         GL_UNPACK_SKIP_PIXELS,
                         GL_PACK_SWAP_BYTES,
                         GL_PACK_LSB_FIRST,
                         GL_PACK_ROW_LENGTH,
                         GL_PACK_SKIP_ROWS,
                         GL_PACK_SKIP_PIXELS,
                         GL_MAP_COLOR,
                         GL_MAP_STENCIL,
                         GL_INDEX_SHIFT,
                         GL_INDEX_OFFSET,
                         GL_RED_BIAS,
                         GL_GREEN_BIAS,
                         GL_BLUE_BIAS,
                         GL_ALPHA_BIAS,
                         GL_DEPTH_BIAS,
                         GL_MAP1_GRID_DOMAIN,
                         GL_MAP2_GRID_DOMAIN,
                         GL_MAP1_GRID_SEGMENTS,
                         GL_MAP2_GRID_SEGMENTS,
                         GL_LIST_MODE,
                         GL_LIST_INDEX,
                         GL_NAME_STACK_DEPTH,
                         GL_FEEDBACK_BUFFER_SIZE,
                         GL_FEEDBACK_BUFFER_TYPE,
                         GL_SELECTION_BUFFER_SIZE,
                         GL_TEXTURE_BINDING_1D,
                         GL_TEXTURE_BINDING_2D,
                         GL_POINT_SMOOTH,
                         GL_LINE_SMOOTH,
                         GL_LINE_STIPPLE,
                         GL_POLYGON_SMOOTH,
                         GL_POLYGON_STIPPLE,
                         GL_LIGHTING,
                         GL_COLOR_MATERIAL,
                         GL_DEPTH_TEST,
                         GL_STENCIL_TEST,
                         GL_NORMALIZE,
                         GL_ALPHA_TEST,
                         GL_BLEND,
                         GL_INDEX_LOGIC_OP,
                         GL_COLOR_LOGIC_OP,
                         GL_SCISSOR_TEST,
                         GL_TEXTURE_GEN_S,
                         GL_TEXTURE_GEN_R,
                         GL_TEXTURE_GEN_Q,
                         GL_AUTO_NORMAL,
                         GL_MAP1_COLOR_4,
                         GL_MAP1_INDEX,
                         GL_MAP1_NORMAL,
                         GL_MAP1_TEXTURE_COORD_1,
                         GL_MAP1_TEXTURE_COORD_2,
                         GL_MAP1_TEXTURE_COORD_3,
                         GL_MAP1_TEXTURE_COORD_4,
                         GL_MAP1_VERTEX_3,
                         GL_MAP1_VERTEX_4,
                         GL_MAP2_COLOR_4,
                         GL_MAP2_INDEX,
                         GL_MAP2_NORMAL,
                         GL_MAP2_TEXTURE_COORD_1,
                         GL_MAP2_TEXTURE_COORD_2,
                         GL_MAP2_TEXTURE_COORD_3,
                         GL_MAP2_TEXTURE_COORD_4,
                         GL_MAP2_VERTEX_3,
                         GL_MAP2_VERTEX_4,
                         GL_TEXTURE_1D,
                         GL_TEXTURE_2D,
                         GL_POLYGON_OFFSET_POINT,
                         GL_POLYGON_OFFSET_FILL,
                         GL_CLIP_PLANE0,
                         GL_CLIP_PLANE1,
                         GL_CLIP_PLANE3,
                         GL_CLIP_PLANE4,
                         GL_CLIP_PLANE5,
                         GL_LIGHT0,
                         GL_LIGHT1,
                         GL_LIGHT2,
                         GL_LIGHT4,
                         GL_LIGHT5,
                         GL_LIGHT6,
                         GL_LIGHT7,
                         GL_VERTEX_ARRAY,
                         GL_COLOR_ARRAY,
                         GL_INDEX_ARRAY,
                         GL_TEXTURE_COORD_ARRAY,
                         GL_EDGE_FLAG_ARRAY};
  // Only the lookup is tested and no value is read, so a pending query passes too and the script
  // need not run.
  for (GLenum p : gl11) EXPECT_NE(FindStateQuery(p), nullptr) << "pname " << p;
  // The table's own pnames complete the list, so a row added there is covered without being
  // repeated above.
  for (const Row& r : kRows) EXPECT_NE(FindStateQuery(r.pname), nullptr) << r.shows;
}

}  // namespace
}  // namespace oglt
