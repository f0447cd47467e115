// The commands a list records with their arguments: each state command
// compiled into a list leaves the state as it was, and the list run leaves
// it as the command given at once does (both read back through the queries);
// GL_COMPILE_AND_EXECUTE changes it at once as well; argument errors appear
// when the list runs; the records' bytes as the layouts lay them out; the
// Error records that replace a command with a bad pname or count; the
// op-mode block an evaluator call opens inside glBegin/glEnd; and the
// compile table, which holds a compiler for every recorded command.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "current_context_fixture.h"
#include "oglnt/context_flags.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/cw_dispatch_tables.h"
#include "oglnt/list_commands.h"
#include "oglnt/list_records.h"
#include "oglnt/list_shared_state.h"
#include "opengl32/opengl32.h"

namespace oglt {
namespace {

// Record opcodes by their values in list memory.
constexpr uint32_t kOpRasterPos2iv = 13, kOpRasterPos3sv = 18, kOpClipPlane = 27, kOpFogfv = 31, kOpFogi = 32, kOpLightf = 36,
                   kOpLineStipple = 44, kOpTexGend = 65, kOpTexGendv = 66, kOpColorMask = 84, kOpEnable = 89,
                   kOpMapGrid1d = 96, kOpMapGrid2f = 99, kOpEvalCoord1fv = 101, kOpEvalPoint1 = 105,
                   kOpEvalMesh1 = 104, kOpPixelMapfv = 117, kOpPixelMapusv = 119, kOpLoadMatrixd = 127,
                   kOpPrioritizeTextures = 149, kOpIndexsv = 9, kOpNormal3fv = 151, kOpError = 158,
                   kOpBeginBlock = 3, kOpOpModeBegin = 163, kOpOpModeEnd = 164, kOpStartListLOD = 165,
                   kOpEndListLOD = 166;
// A record's first word packs its length in bytes into the upper half and its opcode into the
// lower half, so a length has to stay below 65536 and a record covers its own header word.
constexpr uint32_t kLengthShift = 16, kOpcodeMask = 0xFFFF;
// The default name for compile(). Most tests compile under it again and again, and each
// glNewList/glEndList pair replaces the list that held the name before. The nesting check takes
// kList + 1 for the outer list.
constexpr GLuint kList = 4;

// The bytes of a record, header included.
using Bytes = std::vector<uint8_t>;

// Appends the object's raw bytes in host byte order and adds no alignment. The argument's type
// sets the width, so callers must pass exactly the type the field has. A double put after a header
// starts at offset 4, as it does in the expected records below.
template <class T>
void put(Bytes& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof v);
  out.insert(out.end(), b, b + sizeof v);
}
// The shift binds tighter than the bitwise or. header(12, 18) is 12 << 16 | 18 = 0xC0012, the word
// that the glRasterPos3s case writes out as a literal to check this helper independently.
uint32_t header(uint32_t bytes, uint32_t opcode) { return bytes << kLengthShift | opcode; }

// Gives the tests two ways to judge a list. list(), records() and recordBytes() read its memory
// through the header in the name table, while stateAfter() runs a script in a separate context and
// returns what a query reads there. compile() feeds both.
class ListCommandRecordTest : public CurrentContextTest {
 protected:
  // The lookup returns the address of the table slot that points to the header, or null for an
  // unknown name. It also moves the list it finds to the front of its bucket, so the slot is read
  // at once and not kept.
  const ListHeader* list(ULONG name) {
    ListHeader** slot = __glLookupList(gc, name);
    return slot != nullptr ? *slot : nullptr;
  }
  // Opcode and length of every record of a list.
  std::vector<std::pair<uint32_t, uint32_t>> records(ULONG name) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const ListHeader* h = list(name);
    if (h == nullptr) return out;
    // Each step advances by the length in the record's own header, and the walk ends only when it
    // lands exactly on endRecord. An unknown name has already returned an empty vector, which the
    // callers' size assertions report.
    for (const BYTE* r = static_cast<const BYTE*>(h->firstRecord); r != h->endRecord; r = listNextRecord(r)) {
      out.emplace_back(listRecordOpcode(r), listRecordLength(r));
      // Bounds the walk if a wrong length steps past endRecord or a zero length repeats the same
      // record. The test comes after the append, so at most 65 entries are returned, far more than
      // the short lists here need.
      if (out.size() > 64) break;
    }
    return out;
  }
  // The bytes of the k-th record of a list; `covered` of them (all when 0).
  Bytes recordBytes(ULONG name, size_t k, size_t covered = 0) {
    const ListHeader* h = list(name);
    if (h == nullptr) return {};
    const BYTE* r = static_cast<const BYTE*>(h->firstRecord);
    // k counts from 0 at the opening StartListLOD record, so the first recorded command is at k =
    // 1. k must be below the number of records in the list, because the bytes are read from
    // wherever this walk ends.
    for (size_t i = 0; i < k && r != h->endRecord; ++i) r = listNextRecord(r);
    // A caller passes covered to leave out padding that no field fills. Three 16-bit values end at
    // byte 4 + 6 = 10 of a 12-byte record, so covered = 10 ignores the last two. It must not
    // exceed the record's length.
    const size_t n = covered != 0 ? covered : listRecordLength(r);
    return Bytes(r, r + n);
  }
  // The body runs while the list is open, so the GL calls it makes are recorded. With
  // GL_COMPILE_AND_EXECUTE they take effect during the body as well.
  void compile(const std::function<void()>& body, GLenum mode = GL_COMPILE, GLuint name = kList) {
    glNewList(name, mode);
    body();
    glEndList();
  }
  // The state a script leaves in a context of its own, read by the query.
  std::vector<double> stateAfter(const std::function<void()>& script, const std::function<std::vector<double>()>& query,
                                 GLenum* error) {
    // A fresh context gives every script the same default state and an empty set of list names,
    // since nothing is shared with the fixture's context. That is why scripts can all reuse kList.
    // The checks are EXPECT and not ASSERT because ASSERT can only be used in functions returning
    // void.
    HGLRC other = wglCreateContext(dc);
    EXPECT_NE(other, nullptr);
    EXPECT_TRUE(wglMakeCurrent(dc, other));
    script();
    *error = glGetError();
    // The query runs after the error has been read, so *error holds what the script raised and not
    // an error from the query itself.
    std::vector<double> state = query();
    // Makes rc current again before the other context is deleted, so the test body carries on in
    // the fixture's context and no later call meets a deleted one.
    EXPECT_TRUE(wglMakeCurrent(dc, rc));
    EXPECT_TRUE(wglDeleteContext(other));
    return state;
  }
};

std::vector<double> doubles(GLenum pname, size_t n) {
  // The filler -99 shows up wherever a query writes nothing. If a query failed altogether, the
  // vectors read before and after a command would both be all -99, and the check that they differ
  // would fail.
  std::vector<double> v(n, -99);
  glGetDoublev(pname, v.data());
  return v;
}
template <class F>
std::vector<double> floats(size_t n, F get) {
  // get receives a buffer of n floats and must write no more than that. Widening a float to double
  // is exact, so the results can be compared with EXPECT_EQ without a tolerance.
  std::vector<GLfloat> v(n, -99);
  get(v.data());
  return std::vector<double>(v.begin(), v.end());
}

// The query has to read something that the command moves away from its default, because the test
// demands a difference between an untouched context and one that was given the command. Both
// functions run in several contexts, so they must not rely on anything left by an earlier run.
struct StateCase {
  const char* name;
  std::function<void()> command;  // the calls that are compiled
  std::function<std::vector<double>()> query;
};

std::vector<StateCase> stateCases() {
  // The arrays are static because the lambdas name them without a capture and are called after
  // this function has returned.
  static const GLfloat colour[4] = {0.25f, 0.5f, 0.75f, 1};
  static const GLint spot[3] = {0, 1, 0};
  static const GLdouble plane[4] = {1, 2, 3, 4};
  static const GLdouble objectPlane[4] = {0.5, 0.25, 0, 2};
  // Column-major: the diagonal scales by 2, 3 and 4, and elements 12 to 14 hold the translation
  // (1, 2, 3).
  static const GLdouble matrix[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
  static const GLfloat shear[16] = {1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static const GLfloat map[3] = {0, 0.5f, 1};
  static const GLushort indexMap[2] = {3, 7};
  static const GLdouble rasterDouble[2] = {3.5, 7.25};
  return {
      {"glEnable", [] { glEnable(GL_LIGHTING); }, [] { return std::vector<double>{double(glIsEnabled(GL_LIGHTING))}; }},
      {"glDisable", [] { glDisable(GL_DITHER); }, [] { return std::vector<double>{double(glIsEnabled(GL_DITHER))}; }},
      {"glLightf", [] { glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 12.5f); },
       [] { return floats(1, [](GLfloat* v) { glGetLightfv(GL_LIGHT1, GL_SPOT_EXPONENT, v); }); }},
      {"glLightfv of a colour", [] { glLightfv(GL_LIGHT0, GL_DIFFUSE, colour); },
       [] { return floats(4, [](GLfloat* v) { glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v); }); }},
      {"glLightiv of a direction", [] { glLightiv(GL_LIGHT2, GL_SPOT_DIRECTION, spot); },
       [] { return floats(3, [](GLfloat* v) { glGetLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, v); }); }},
      {"glLighti", [] { glLighti(GL_LIGHT3, GL_SPOT_CUTOFF, 45); },
       [] { return floats(1, [](GLfloat* v) { glGetLightfv(GL_LIGHT3, GL_SPOT_CUTOFF, v); }); }},
      {"glLightModelfv", [] { glLightModelfv(GL_LIGHT_MODEL_AMBIENT, colour); },
       [] { return doubles(GL_LIGHT_MODEL_AMBIENT, 4); }},
      {"glLightModeli", [] { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1); },
       [] { return doubles(GL_LIGHT_MODEL_TWO_SIDE, 1); }},
      {"glMaterialfv", [] { glMaterialfv(GL_FRONT, GL_SPECULAR, colour); },
       [] { return floats(4, [](GLfloat* v) { glGetMaterialfv(GL_FRONT, GL_SPECULAR, v); }); }},
      {"glMateriali", [] { glMateriali(GL_BACK, GL_SHININESS, 20); },
       [] { return floats(1, [](GLfloat* v) { glGetMaterialfv(GL_BACK, GL_SHININESS, v); }); }},
      {"glColorMaterial", [] { glColorMaterial(GL_BACK, GL_SPECULAR); },
       [] {
         // The command sets two values, so both are read. A list that restored only one of them
         // would not equal the immediate result.
         std::vector<double> v = doubles(GL_COLOR_MATERIAL_FACE, 1);
         v.push_back(doubles(GL_COLOR_MATERIAL_PARAMETER, 1)[0]);
         return v;
       }},
      {"glFogfv of the colour", [] { glFogfv(GL_FOG_COLOR, colour); }, [] { return doubles(GL_FOG_COLOR, 4); }},
      {"glFogf", [] { glFogf(GL_FOG_DENSITY, 0.375f); }, [] { return doubles(GL_FOG_DENSITY, 1); }},
      {"glFogi", [] { glFogi(GL_FOG_MODE, GL_LINEAR); }, [] { return doubles(GL_FOG_MODE, 1); }},
      {"glClipPlane", [] { glClipPlane(GL_CLIP_PLANE1, plane); },
       [] {
         std::vector<double> v(4);
         // Clip plane equations have a query of their own and cannot be read through doubles().
         glGetClipPlane(GL_CLIP_PLANE1, v.data());
         return v;
       }},
      {"glCullFace", [] { glCullFace(GL_FRONT); }, [] { return doubles(GL_CULL_FACE_MODE, 1); }},
      {"glFrontFace", [] { glFrontFace(GL_CW); }, [] { return doubles(GL_FRONT_FACE, 1); }},
      {"glShadeModel", [] { glShadeModel(GL_FLAT); }, [] { return doubles(GL_SHADE_MODEL, 1); }},
      {"glPolygonMode", [] { glPolygonMode(GL_BACK, GL_LINE); }, [] { return doubles(GL_POLYGON_MODE, 2); }},
      {"glLineStipple", [] { glLineStipple(3, 0xF0F0); },
       [] {
         std::vector<double> v = doubles(GL_LINE_STIPPLE_REPEAT, 1);
         v.push_back(doubles(GL_LINE_STIPPLE_PATTERN, 1)[0]);
         return v;
       }},
      {"glLineWidth", [] { glLineWidth(2.5f); }, [] { return doubles(GL_LINE_WIDTH, 1); }},
      {"glPointSize", [] { glPointSize(3); }, [] { return doubles(GL_POINT_SIZE, 1); }},
      {"glScissor", [] { glScissor(1, 2, 30, 20); }, [] { return doubles(GL_SCISSOR_BOX, 4); }},
      {"glTexParameteri", [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP); },
       [] { return floats(1, [](GLfloat* v) { glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, v); }); }},
      {"glTexParameterfv of the border colour", [] { glTexParameterfv(GL_TEXTURE_1D, GL_TEXTURE_BORDER_COLOR, colour); },
       [] { return floats(4, [](GLfloat* v) { glGetTexParameterfv(GL_TEXTURE_1D, GL_TEXTURE_BORDER_COLOR, v); }); }},
      {"glTexEnvfv", [] { glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour); },
       [] { return floats(4, [](GLfloat* v) { glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v); }); }},
      {"glTexEnvi", [] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL); },
       [] { return floats(1, [](GLfloat* v) { glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, v); }); }},
      {"glTexGend", [] { glTexGend(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP); },
       [] { return floats(1, [](GLfloat* v) { glGetTexGenfv(GL_S, GL_TEXTURE_GEN_MODE, v); }); }},
      {"glTexGendv of a plane", [] { glTexGendv(GL_T, GL_OBJECT_PLANE, objectPlane); },
       [] {
         std::vector<double> v(4);
         glGetTexGendv(GL_T, GL_OBJECT_PLANE, v.data());
         return v;
       }},
      {"glTexGeni", [] { glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR); },
       [] { return floats(1, [](GLfloat* v) { glGetTexGenfv(GL_Q, GL_TEXTURE_GEN_MODE, v); }); }},
      {"glClearColor", [] { glClearColor(0.25f, 0.5f, 0.75f, 0); }, [] { return doubles(GL_COLOR_CLEAR_VALUE, 4); }},
      {"glClearDepth", [] { glClearDepth(0.625); }, [] { return doubles(GL_DEPTH_CLEAR_VALUE, 1); }},
      {"glClearStencil", [] { glClearStencil(5); }, [] { return doubles(GL_STENCIL_CLEAR_VALUE, 1); }},
      {"glClearAccum", [] { glClearAccum(0.5f, 0.25f, 0, 1); }, [] { return doubles(GL_ACCUM_CLEAR_VALUE, 4); }},
      {"glStencilMask", [] { glStencilMask(0x05); }, [] { return doubles(GL_STENCIL_WRITEMASK, 1); }},
      {"glColorMask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); },
       [] { return doubles(GL_COLOR_WRITEMASK, 4); }},
      {"glDepthMask", [] { glDepthMask(GL_FALSE); }, [] { return doubles(GL_DEPTH_WRITEMASK, 1); }},
      {"glAlphaFunc", [] { glAlphaFunc(GL_GREATER, 0.5f); },
       [] {
         std::vector<double> v = doubles(GL_ALPHA_TEST_FUNC, 1);
         v.push_back(doubles(GL_ALPHA_TEST_REF, 1)[0]);
         return v;
       }},
      {"glBlendFunc", [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
       [] {
         std::vector<double> v = doubles(GL_BLEND_SRC, 1);
         v.push_back(doubles(GL_BLEND_DST, 1)[0]);
         return v;
       }},
      {"glLogicOp", [] { glLogicOp(GL_XOR); }, [] { return doubles(GL_LOGIC_OP_MODE, 1); }},
      {"glStencilFunc", [] { glStencilFunc(GL_EQUAL, 3, 0x7); },
       [] {
         std::vector<double> v = doubles(GL_STENCIL_FUNC, 1);
         v.push_back(doubles(GL_STENCIL_REF, 1)[0]);
         v.push_back(doubles(GL_STENCIL_VALUE_MASK, 1)[0]);
         return v;
       }},
      {"glStencilOp", [] { glStencilOp(GL_INCR, GL_DECR, GL_INVERT); },
       [] {
         std::vector<double> v = doubles(GL_STENCIL_FAIL, 1);
         v.push_back(doubles(GL_STENCIL_PASS_DEPTH_FAIL, 1)[0]);
         v.push_back(doubles(GL_STENCIL_PASS_DEPTH_PASS, 1)[0]);
         return v;
       }},
      {"glDepthFunc", [] { glDepthFunc(GL_GEQUAL); }, [] { return doubles(GL_DEPTH_FUNC, 1); }},
      {"glPixelZoom", [] { glPixelZoom(2, -1.5f); },
       [] {
         std::vector<double> v = doubles(GL_ZOOM_X, 1);
         v.push_back(doubles(GL_ZOOM_Y, 1)[0]);
         return v;
       }},
      {"glPixelTransferf", [] { glPixelTransferf(GL_RED_SCALE, 0.5f); }, [] { return doubles(GL_RED_SCALE, 1); }},
      {"glPixelTransferi", [] { glPixelTransferi(GL_INDEX_SHIFT, 2); }, [] { return doubles(GL_INDEX_SHIFT, 1); }},
      {"glPixelMapfv", [] { glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 3, map); },
       [] {
         // The size goes first and the values after it. A map starts with one entry of 0, so an
         // untouched context gives {1, 0, -99, -99}, and after the command the vector is {3, 0,
         // 0.5, 1}.
         std::vector<double> v = doubles(GL_PIXEL_MAP_R_TO_R_SIZE, 1);
         const auto values = floats(3, [](GLfloat* m) { glGetPixelMapfv(GL_PIXEL_MAP_R_TO_R, m); });
         v.insert(v.end(), values.begin(), values.end());
         return v;
       }},
      {"glPixelMapusv", [] { glPixelMapusv(GL_PIXEL_MAP_I_TO_I, 2, indexMap); },
       [] {
         std::vector<double> v = doubles(GL_PIXEL_MAP_I_TO_I_SIZE, 1);
         // Zeroed because a default map writes only its single entry. The vector is {1, 0, 0}
         // before the command and {2, 3, 7} after it. Two entries also meet GL's rule that the
         // size of an index map is a power of two.
         GLushort m[2] = {};
         glGetPixelMapusv(GL_PIXEL_MAP_I_TO_I, m);
         v.push_back(m[0]), v.push_back(m[1]);
         return v;
       }},
      {"glReadBuffer", [] { glReadBuffer(GL_FRONT); }, [] { return doubles(GL_READ_BUFFER, 1); }},
      {"glDrawBuffer", [] { glDrawBuffer(GL_FRONT); }, [] { return doubles(GL_DRAW_BUFFER, 1); }},
      {"glDepthRange", [] { glDepthRange(0.25, 0.75); }, [] { return doubles(GL_DEPTH_RANGE, 2); }},
      {"glViewport", [] { glViewport(1, 2, 30, 20); }, [] { return doubles(GL_VIEWPORT, 4); }},
      {"glPolygonOffset", [] { glPolygonOffset(1.5f, 2); },
       [] {
         std::vector<double> v = doubles(GL_POLYGON_OFFSET_FACTOR, 1);
         v.push_back(doubles(GL_POLYGON_OFFSET_UNITS, 1)[0]);
         return v;
       }},
      {"glMatrixMode", [] { glMatrixMode(GL_TEXTURE); }, [] { return doubles(GL_MATRIX_MODE, 1); }},
      {"glTranslated, glRotatef and glScaled",
       [] {
         // Each call multiplies the current matrix from the right, so the order of the records
         // matters. The translation column ends as (1, 2, 3), whereas running the three in reverse
         // would give (-4, 2, 6).
         glTranslated(1, 2, 3);
         glRotatef(90, 0, 0, 1);
         glScaled(2, 2, 2);
       },
       [] { return doubles(GL_MODELVIEW_MATRIX, 16); }},
      {"glTranslatef, glRotated and glScalef",
       [] {
         // Uses the float and double forms that the case before leaves out, so that the two cases
         // together cover both forms of all three commands.
         glTranslatef(-1, 0.5f, 0);
         glRotated(30, 1, 0, 0);
         glScalef(1, 3, 1);
       },
       [] { return doubles(GL_MODELVIEW_MATRIX, 16); }},
      {"glLoadMatrixd and glMultMatrixf",
       [] {
         // The load has to come first, or it would wipe out the shear. The second column of the
         // product is 0.5 * (2, 0, 0, 0) + (0, 3, 0, 0) = (1, 3, 0, 0).
         glLoadMatrixd(matrix);
         glMultMatrixf(shear);
       },
       [] { return doubles(GL_MODELVIEW_MATRIX, 16); }},
      {"glFrustum in the projection matrix",
       [] {
         // The mode change is part of the list as well. If it were lost, glFrustum would act on
         // the model-view matrix, and the projection matrix that the query reads would stay the
         // identity.
         glMatrixMode(GL_PROJECTION);
         glFrustum(-1, 1, -0.5, 0.5, 1, 10);
       },
       [] { return doubles(GL_PROJECTION_MATRIX, 16); }},
      {"glOrtho after glLoadIdentity",
       [] {
         glMatrixMode(GL_PROJECTION);
         // Gives glLoadIdentity something to undo. glOrtho alone yields an x translation of -1;
         // with this translation still in place it would be 5 - 1 = 4, so a missing glLoadIdentity
         // record shows.
         glTranslatef(5, 5, 5);
         glLoadIdentity();
         glOrtho(0, 64, 0, 48, -1, 1);
       },
       [] { return doubles(GL_PROJECTION_MATRIX, 16); }},
      {"glPushMatrix", [] { glPushMatrix(), glPushMatrix(), glPopMatrix(); },
       [] { return doubles(GL_MODELVIEW_STACK_DEPTH, 1); }},
      {"glPushAttrib then a change", [] { glPushAttrib(GL_FOG_BIT), glEnable(GL_FOG); },
       [] {
         // Reads the stack depth and the flag together: {0, 0} by default and {1, 1} after the
         // push and the change. The depth alone would not show that the command following the push
         // was run.
         std::vector<double> v = doubles(GL_ATTRIB_STACK_DEPTH, 1);
         v.push_back(double(glIsEnabled(GL_FOG)));
         return v;
       }},
      {"glPopAttrib restores", [] { glPushAttrib(GL_ENABLE_BIT), glEnable(GL_BLEND), glPopAttrib(), glEnable(GL_FOG); },
       [] {
         // The expected state is {0, 0, 1}: the stack is empty again, blending is restored to off,
         // and fog, enabled after the pop, stays on. Without that last glEnable the result would
         // equal the default {0, 0, 0}, and the check that the command changes something would
         // fail.
         return std::vector<double>{doubles(GL_ATTRIB_STACK_DEPTH, 1)[0], double(glIsEnabled(GL_BLEND)),
                                    double(glIsEnabled(GL_FOG))};
       }},
      {"glMapGrid2d", [] { glMapGrid2d(4, 0.5, 1.5, 6, -1, 1); },
       [] {
         // Domain first, then the segment counts: {0, 1, 0, 1, 1, 1} by default and {0.5, 1.5, -1,
         // 1, 4, 6} after the command.
         std::vector<double> v = doubles(GL_MAP2_GRID_DOMAIN, 4);
         const auto n = doubles(GL_MAP2_GRID_SEGMENTS, 2);
         v.insert(v.end(), n.begin(), n.end());
         return v;
       }},
      {"glMapGrid1f", [] { glMapGrid1f(9, 0.25f, 0.75f); },
       [] {
         std::vector<double> v = doubles(GL_MAP1_GRID_DOMAIN, 2);
         v.push_back(doubles(GL_MAP1_GRID_SEGMENTS, 1)[0]);
         return v;
       }},
      {"glBindTexture", [] { glBindTexture(GL_TEXTURE_2D, 7); }, [] { return doubles(GL_TEXTURE_BINDING_2D, 1); }},
      {"glPrioritizeTextures",
       [] {
         static const GLuint names[2] = {3, 5};
         static const GLclampf priorities[2] = {0.25f, 0.75f};
         // Binding creates texture 5 and makes it the one the query reads. Its priority goes from
         // the default 1 to 0.75. Name 3 belongs to no texture here, and GL silently ignores such
         // names, so the case also passes a name without effect.
         glBindTexture(GL_TEXTURE_1D, 5);
         glPrioritizeTextures(2, names, priorities);
       },
       [] { return floats(1, [](GLfloat* v) { glGetTexParameterfv(GL_TEXTURE_1D, GL_TEXTURE_PRIORITY, v); }); }},
      {"glRasterPos3s", [] { glRasterPos3s(3, 4, 0); }, [] { return doubles(GL_CURRENT_RASTER_POSITION, 4); }},
      {"glRasterPos2dv", [] { glRasterPos2dv(rasterDouble); }, [] { return doubles(GL_CURRENT_RASTER_POSITION, 4); }},
      {"glRasterPos4i", [] { glRasterPos4i(2, 2, 0, 2); }, [] { return doubles(GL_CURRENT_RASTER_POSITION, 4); }},
      {"glRasterPos2f after a translation", [] { glTranslatef(0.5f, 0, 0), glRasterPos2f(0.25f, -0.5f); },
       [] { return doubles(GL_CURRENT_RASTER_POSITION, 4); }},
  };
}

// Each case runs in six contexts of its own: untouched, given at once, compiled only, compiled and
// called, compiled and executed, and called from another list. The first two results are the
// references: compiling only must equal the first, and the other three must equal the second.
TEST_F(ListCommandRecordTest, AStateCommandInAListActsWhenTheListRunsAsItDoesGivenAtOnce) {
  for (const StateCase& c : stateCases()) {
    SCOPED_TRACE(c.name);
    GLenum error = GL_NO_ERROR;
    const std::vector<double> before = stateAfter([] {}, c.query, &error);
    const std::vector<double> immediate = stateAfter(c.command, c.query, &error);
    EXPECT_EQ(error, GL_NO_ERROR);
    // Guards the rest of the case. If the command left the queried value at its default, the
    // comparisons below would hold even for a list that did nothing.
    EXPECT_NE(immediate, before) << "the command changes what the query reads";
    EXPECT_EQ(stateAfter([&] { compile(c.command); }, c.query, &error), before) << "compiled only: nothing changes";
    EXPECT_EQ(error, GL_NO_ERROR);
    EXPECT_EQ(stateAfter(
                  [&] {
                    compile(c.command);
                    glCallList(kList);
                  },
                  c.query, &error),
              immediate)
        << "the list run";
    EXPECT_EQ(error, GL_NO_ERROR);
    EXPECT_EQ(stateAfter([&] { compile(c.command, GL_COMPILE_AND_EXECUTE); }, c.query, &error), immediate)
        << "compiled and executed";
    EXPECT_EQ(error, GL_NO_ERROR);
    EXPECT_EQ(stateAfter(
                  [&] {
                    // The inner list is finished before the outer one is opened, since glNewList
                    // cannot be nested. Inside the outer list glCallList is only recorded, so the
                    // command acts once, through the final call, and not while compiling.
                    compile(c.command);
                    glNewList(kList + 1, GL_COMPILE);
                    glCallList(kList);
                    glEndList();
                    glCallList(kList + 1);
                  },
                  c.query, &error),
              immediate)
        << "the list run from another list";
    EXPECT_EQ(error, GL_NO_ERROR);
  }
}

// A record's bytes as the layouts lay them out, by hand; bytes no field
// covers are left out of the comparison.
struct RecordCase {
  const char* name;
  std::function<void()> command;
  uint32_t opcode;
  // Counts the header and any padding up to a multiple of four. glIndexsv has 4 + 2 = 6 bytes of
  // content and a length of 8.
  uint32_t length;
  Bytes covered;  // the bytes from the header on that fields cover
};

std::vector<RecordCase> recordCases() {
  // Builds the expected bytes by letting each part append itself in the order given, so a case's
  // argument list reads in the order of the fields in the record.
  auto bytes = [](std::initializer_list<std::function<void(Bytes&)>> parts) {
    Bytes b;
    for (const auto& p : parts) p(b);
    return b;
  };
  // This and the next four helpers fix the width of a field whatever literal is written: w(5)
  // gives four bytes, s(5) two and u8(5) one. Calling put with a bare literal would take the
  // literal's type instead.
  auto w = [](uint32_t v) { return [v](Bytes& b) { put(b, v); }; };
  auto f = [](float v) { return [v](Bytes& b) { put(b, v); }; };
  auto d = [](double v) { return [v](Bytes& b) { put(b, v); }; };
  auto s = [](int16_t v) { return [v](Bytes& b) { put(b, v); }; };
  auto u8 = [](uint8_t v) { return [v](Bytes& b) { put(b, v); }; };
  static const GLdouble plane[4] = {1.5, -2, 0.25, 8};
  static const GLfloat fogColour[4] = {0.125f, 0.25f, 0.5f, 1};
  static const GLdouble objectPlane[4] = {1, 2, 3, 4};
  // C++ has no arrays of length zero, so one element stands here. The count passed is 0, and the
  // expected 12 bytes are only the header, the map and the size.
  static const GLfloat none[1] = {0};
  // Three is not a power of two, which GL refuses for this index map when the command runs. The
  // case compiles the list without running it, so the record is written and no error appears.
  static const GLushort three[3] = {1, 2, 3};
  static const GLuint names[2] = {5, 9};
  static const GLclampf priorities[2] = {0.5f, 1};
  static const GLshort index[1] = {-7};
  // The layouts put some doubles ahead of the smaller fields, and they start right after the
  // header at offset 4. glClipPlane takes 4 + 4 * 8 + 4 = 40 bytes with the plane's name last,
  // while glTexGendv puts its two names first: 4 + 8 + 32 = 44.
  return {
      {"glLightf: light, pname, the float", [] { glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 2.5f); }, kOpLightf, 16,
       bytes({w(header(16, kOpLightf)), w(GL_LIGHT1), w(GL_SPOT_EXPONENT), f(2.5f)})},
      {"glRasterPos3s: three 16-bit values", [] { glRasterPos3s(1, 2, 3); }, kOpRasterPos3sv, 12,
       bytes({w(0xC0012), s(1), s(2), s(3)})},
      {"glIndexsv: one 16-bit value", [] { glIndexsv(index); }, kOpIndexsv, 8, bytes({w(header(8, kOpIndexsv)), s(-7)})},
      {"glClipPlane: the equation before the plane", [] { glClipPlane(GL_CLIP_PLANE2, plane); }, kOpClipPlane, 40,
       bytes({w(header(40, kOpClipPlane)), d(1.5), d(-2), d(0.25), d(8), w(GL_CLIP_PLANE2)})},
      {"glTexGend: the double before coord and pname", [] { glTexGend(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR); },
       kOpTexGend, 20, bytes({w(header(20, kOpTexGend)), d(GL_OBJECT_LINEAR), w(GL_R), w(GL_TEXTURE_GEN_MODE)})},
      {"glTexGendv: coord, pname, four doubles", [] { glTexGendv(GL_S, GL_EYE_PLANE, objectPlane); }, kOpTexGendv, 44,
       bytes({w(header(44, kOpTexGendv)), w(GL_S), w(GL_EYE_PLANE), d(1), d(2), d(3), d(4)})},
      {"glMapGrid1d: the doubles before the count", [] { glMapGrid1d(7, 0.5, 2.5); }, kOpMapGrid1d, 24,
       bytes({w(header(24, kOpMapGrid1d)), d(0.5), d(2.5), w(7)})},
      {"glMapGrid2f: in the order of the parameters", [] { glMapGrid2f(3, 0, 1, 4, 2, 3); }, kOpMapGrid2f, 28,
       bytes({w(header(28, kOpMapGrid2f)), w(3), f(0), f(1), w(4), f(2), f(3)})},
      {"glColorMask: four bytes", [] { glColorMask(1, 0, 1, 0); }, kOpColorMask, 8,
       bytes({w(header(8, kOpColorMask)), u8(1), u8(0), u8(1), u8(0)})},
      {"glLineStipple: the factor, then the 16-bit pattern", [] { glLineStipple(3, 0xF0F0); }, kOpLineStipple, 12,
       bytes({w(header(12, kOpLineStipple)), w(3), [](Bytes& b) { put(b, uint16_t{0xF0F0}); }})},
      {"glFogfv of the colour: pname and four floats", [] { glFogfv(GL_FOG_COLOR, fogColour); }, kOpFogfv, 24,
       bytes({w(header(24, kOpFogfv)), w(GL_FOG_COLOR), f(0.125f), f(0.25f), f(0.5f), f(1)})},
      {"glFogi: pname and the integer", [] { glFogi(GL_FOG_MODE, GL_EXP2); }, kOpFogi, 12,
       bytes({w(header(12, kOpFogi)), w(GL_FOG_MODE), w(GL_EXP2)})},
      {"glEnable: the capability, unchecked", [] { glEnable(0x1234); }, kOpEnable, 8,
       bytes({w(header(8, kOpEnable)), w(0x1234)})},
      {"glLoadMatrixd: sixteen doubles", [] { glLoadIdentity(), glLoadMatrixd(std::vector<double>(16, 0.5).data()); },
       kOpLoadMatrixd, 132, Bytes{}},
      {"glPixelMapfv of no values", [] { glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 0, none); }, kOpPixelMapfv, 12,
       bytes({w(header(12, kOpPixelMapfv)), w(GL_PIXEL_MAP_I_TO_R), w(0)})},
      {"glPixelMapusv of three values: six bytes rounded to eight",
       [] { glPixelMapusv(GL_PIXEL_MAP_I_TO_I, 3, three); }, kOpPixelMapusv, 20,
       bytes({w(header(20, kOpPixelMapusv)), w(GL_PIXEL_MAP_I_TO_I), w(3), s(1), s(2), s(3)})},
      {"glPrioritizeTextures: n, the names, the priorities",
       [] { glPrioritizeTextures(2, names, priorities); }, kOpPrioritizeTextures, 24,
       bytes({w(header(24, kOpPrioritizeTextures)), w(2), w(5), w(9), f(0.5f), f(1)})},
      {"glEvalMesh1", [] { glEvalMesh1(GL_LINE, 2, 5); }, kOpEvalMesh1, 16,
       bytes({w(header(16, kOpEvalMesh1)), w(GL_LINE), w(2), w(5)})},
      {"glEvalPoint1 outside glBegin/glEnd: no op-mode block", [] { glEvalPoint1(3); }, kOpEvalPoint1, 8,
       bytes({w(header(8, kOpEvalPoint1)), w(3)})},
  };
}

TEST_F(ListCommandRecordTest, RecordsHoldTheArgumentsInTheirLayout) {
  for (const RecordCase& c : recordCases()) {
    SCOPED_TRACE(c.name);
    compile(c.command);
    // Also holds for glEnable(0x1234), which shows that a capability is not checked while it is
    // being compiled.
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    const auto rs = records(kList);
    ASSERT_GE(rs.size(), 3u);
    EXPECT_EQ(rs.front().first, kOpStartListLOD);
    EXPECT_EQ(rs.back().first, kOpEndListLOD);
    // Counted from the end because a case may record something before its command. The
    // glLoadMatrixd case compiles glLoadIdentity first, giving four records, and its own is at
    // index 4 - 2 = 2 instead of 1.
    const size_t k = rs.size() - 2;  // the command's record comes last before the closing record
    EXPECT_EQ(rs[k], std::make_pair(c.opcode, c.length));
    // The glLoadMatrixd case gives no bytes, so only its opcode and its length of 4 + 16 * 8 = 132
    // are checked.
    if (!c.covered.empty()) {
      EXPECT_EQ(recordBytes(kList, k, c.covered.size()), c.covered);
    }
    // Without this, a case whose compilation stored nothing could still find the list of the case
    // before it under the same name.
    glDeleteLists(kList, 1);
  }
}

TEST_F(ListCommandRecordTest, TheScalarAndVectorFormsWriteTheSameRecord) {
  const GLint xy[2] = {-3, 9};
  compile([&] {
    glRasterPos2i(-3, 9);
    glRasterPos2iv(xy);
  });
  // The opening record, the two positions and the closing record. The two are then compared over
  // their whole length, 4 + 2 * 4 = 12 bytes, which the two integers fill without padding.
  ASSERT_EQ(records(kList).size(), 4u);
  EXPECT_EQ(records(kList)[1], std::make_pair(kOpRasterPos2iv, 12u));
  EXPECT_EQ(recordBytes(kList, 1), recordBytes(kList, 2));
}

// A pname with no value count, a bad count: an Error record in place of the
// command, whose error the list raises every time it runs.
struct ErrorCase {
  // Two tests use this struct. In the first the error comes from an Error record that stands in
  // for the command; in the second it is raised by the command itself when its record is executed.
  const char* name;
  std::function<void()> command;
  GLenum error;
};

TEST_F(ListCommandRecordTest, ABadPnameOrCountRecordsAnErrorRaisedAtEveryRun) {
  static const GLfloat values[4] = {1, 2, 3, 4};
  static const GLuint names[1] = {1};
  static const GLint ints[4] = {1, 2, 3, 4};
  static const GLdouble planes[4] = {1, 2, 3, 4};
  // Most of these names are valid for some other command, but the vector form must know how many
  // values to copy and has no count for them here. The texture priority is among them, although GL
  // 1.1 accepts that name when glTexParameterfv is called directly.
  const std::vector<ErrorCase> cases = {
      {"glFogfv of a pname fog has not", [] { glFogfv(GL_LIGHT0, values); }, GL_INVALID_ENUM},
      {"glTexParameterfv of the priority", [] { glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, values); },
       GL_INVALID_ENUM},
      {"glLightiv of a material pname", [] { glLightiv(GL_LIGHT0, GL_SHININESS, ints); }, GL_INVALID_ENUM},
      {"glMaterialfv of a light pname", [] { glMaterialfv(GL_FRONT, GL_SPOT_CUTOFF, values); }, GL_INVALID_ENUM},
      {"glLightModelfv of a fog pname", [] { glLightModelfv(GL_FOG_DENSITY, values); }, GL_INVALID_ENUM},
      {"glTexEnviv of a wrap mode", [] { glTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_WRAP_S, ints); }, GL_INVALID_ENUM},
      {"glTexGendv of no plane", [] { glTexGendv(GL_S, GL_SPHERE_MAP, planes); }, GL_INVALID_ENUM},
      {"glPixelMapfv of a negative size", [] { glPixelMapfv(GL_PIXEL_MAP_I_TO_R, -2, values); }, GL_INVALID_VALUE},
      {"glPrioritizeTextures of a negative count", [] { glPrioritizeTextures(-1, names, values); }, GL_INVALID_VALUE},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    compile(c.command);
    EXPECT_EQ(glGetError(), GL_NO_ERROR) << "nothing at compile time";
    const auto rs = records(kList);
    // Opening record, Error record, closing record: nothing of the command itself may be left in
    // the list. The Error record's 8 bytes are the header and one more word.
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_EQ(rs[1], std::make_pair(kOpError, 8u));
    // glGetError clears the error it returns, so the second pass only succeeds if the list raises
    // the error afresh on every run.
    for (int run = 0; run < 2; ++run) {
      glCallList(kList);
      EXPECT_EQ(glGetError(), c.error) << "run " << run;
    }
    // Replaces the list compiled above. The error must now appear without a call of the list, and
    // the record written must be the same as in the compile-only mode.
    compile(c.command, GL_COMPILE_AND_EXECUTE);
    EXPECT_EQ(glGetError(), c.error) << "compiled and executed: at once too";
    EXPECT_EQ(records(kList)[1], std::make_pair(kOpError, 8u));
  }
}

TEST_F(ListCommandRecordTest, AnInvalidArgumentIsRecordedAsGivenAndRaisedWhenTheListRuns) {
  // Unlike the cases of the previous test, these commands have a fixed number of arguments, so
  // they can be recorded without judging the values. The glPopMatrix error does not even depend on
  // an argument, only on the stack depth at the time the list runs.
  const std::vector<ErrorCase> cases = {
      {"glEnable of no capability", [] { glEnable(GL_TRIANGLES); }, GL_INVALID_ENUM},
      {"glLightf of no light", [] { glLightf(GL_FOG, GL_SPOT_EXPONENT, 1); }, GL_INVALID_ENUM},
      {"glLineWidth of a negative width", [] { glLineWidth(-1); }, GL_INVALID_VALUE},
      {"glPopMatrix of an empty stack", [] { glPopMatrix(); }, GL_STACK_UNDERFLOW},
      {"glMatrixMode of no matrix", [] { glMatrixMode(GL_LIGHT0); }, GL_INVALID_ENUM},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    compile(c.command);
    EXPECT_EQ(glGetError(), GL_NO_ERROR) << "nothing is checked at compile time";
    glCallList(kList);
    EXPECT_EQ(glGetError(), c.error);
    glCallList(kList);
    EXPECT_EQ(glGetError(), c.error) << "again at the next run";
    compile(c.command, GL_COMPILE_AND_EXECUTE);
    EXPECT_EQ(glGetError(), c.error) << "compiled and executed";
  }
}

TEST_F(ListCommandRecordTest, CompiledOnlyALightfRecordChangesNothingCompiledAndExecutedItActsAtOnce) {
  // Starts at -1 so that the 0 expected below is known to come from the query; 0 is also the
  // default spot exponent.
  GLfloat exponent = -1;
  compile([] { glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 7); });
  glGetLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, &exponent);
  EXPECT_EQ(exponent, 0);
  // Copied now because the next compile replaces the list under the same name and with it the
  // record.
  const Bytes compiledOnly = recordBytes(kList, 1);
  compile([] { glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 7); }, GL_COMPILE_AND_EXECUTE);
  glGetLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, &exponent);
  EXPECT_EQ(exponent, 7);
  EXPECT_EQ(recordBytes(kList, 1), compiledOnly) << "the same record";
  EXPECT_EQ(records(kList)[1], std::make_pair(kOpLightf, 16u));
}

TEST_F(ListCommandRecordTest, ANormalWaitingBeforeARasterPositionIsRecordedFirst) {
  compile([] {
    glNormal3f(0, 1, 0);
    // The compiler may hold back a normal until another command arrives. It has to be written out
    // before the raster position, since with lighting on GL computes the raster colour from the
    // current normal, and a record placed later would leave the old normal in use.
    glRasterPos2i(1, 2);
  });
  const auto rs = records(kList);
  ASSERT_EQ(rs.size(), 4u);
  // Header and three floats: 4 + 12 = 16 bytes.
  EXPECT_EQ(rs[1], std::make_pair(kOpNormal3fv, 16u));
  EXPECT_EQ(rs[2], std::make_pair(kOpRasterPos2iv, 12u));
  GLfloat normal[3] = {};
  glGetFloatv(GL_CURRENT_NORMAL, normal);
  // The normal in the context is still GL's default (0, 0, 1), so holding back and writing the
  // normal did not touch the current state.
  EXPECT_EQ(std::vector<GLfloat>(normal, normal + 3), (std::vector<GLfloat>{0, 0, 1})) << "compiled only";
}

TEST_F(ListCommandRecordTest, ARectangleReachesTheListAsABeginBlock) {
  compile([] { glRectf(1, 2, 10, 20); });
  const auto rs = records(kList);
  ASSERT_GE(rs.size(), 3u);
  EXPECT_EQ(rs[1].first, kOpBeginBlock);
  // Opcodes 23 to 26 must not occur anywhere in the list, so the rectangle is carried by the
  // vertices of the block alone and is not recorded a second time as a command.
  for (const auto& r : rs) EXPECT_TRUE(r.first < 23 || r.first > 26) << "no rectangle record";
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ListCommandRecordTest, EvaluatorCallsInsideAGroupOpenOneOpModeBlock) {
  compile([] {
    // glBegin alone does not settle which kind of block is written. The first evaluator call makes
    // it an op-mode block, whose opening record carries the primitive mode, and the second call
    // must join the same block. glEnd then writes the closing OpModeEnd record.
    glBegin(GL_LINE_STRIP);
    glEvalCoord1f(0);
    glEvalCoord1f(1);
    glEnd();
  });
  const auto rs = records(kList);
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {kOpStartListLOD, 40}, {kOpOpModeBegin, 8}, {kOpEvalCoord1fv, 8},
      {kOpEvalCoord1fv, 8},  {kOpOpModeEnd, 4},   {kOpEndListLOD, 4}};
  ASSERT_EQ(rs.size(), expected.size());
  // Compares the opcodes from index 1 on. The lengths of records 1 and 3 are checked through their
  // bytes below.
  for (size_t i = 1; i < rs.size(); ++i) EXPECT_EQ(rs[i].first, expected[i].first) << i;
  Bytes begin;
  put(begin, header(8, kOpOpModeBegin));
  put(begin, uint32_t{GL_LINE_STRIP});
  EXPECT_EQ(recordBytes(kList, 1), begin) << "the group's primitive mode";
  Bytes second;
  put(second, header(8, kOpEvalCoord1fv));
  put(second, 1.0f);
  // Record 3 is the second glEvalCoord1f. Its value 1 differs from the first call's 0, so a
  // swapped or repeated record would be noticed.
  EXPECT_EQ(recordBytes(kList, 3), second);
  // The flag must not outlive the group, because the next glBegin would then start with a block
  // taken to be open already. The list compiled next checks this with two groups in a row.
  EXPECT_FALSE(testFlag(gc, CF_EVAL_IN_COMPILED_GROUP)) << "glEnd closed the block";
  EXPECT_EQ(glGetError(), GL_NO_ERROR);

  // A second group opens a block of its own.
  compile([] {
    glBegin(GL_POINTS);
    glEvalPoint1(1);
    glEnd();
    glBegin(GL_POINTS);
    glEvalCoord2f(0.5f, 0.5f);
    glEnd();
  });
  int opened = 0;
  // The comparison is evaluated before the addition, so each opening record adds 1. The two groups
  // start with different evaluator commands, and each has to open its own block.
  for (const auto& r : records(kList)) opened += r.first == kOpOpModeBegin;
  EXPECT_EQ(opened, 2);
}

TEST_F(ListCommandRecordTest, AMeshCompiledAndExecutedIsRecordedByItsRecordAlone) {
  const GLfloat curve[2][3] = {{0, 0, 0}, {1, 1, 0}};
  // Stride 3 and order 2 describe the straight line from (0, 0, 0) to (1, 1, 0). The map and the
  // grid are set up outside the list, so they act at once and the mesh has something to evaluate
  // when it is also executed.
  glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, &curve[0][0]);
  glEnable(GL_MAP1_VERTEX_3);
  glMapGrid1f(4, 0, 1);
  for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
    SCOPED_TRACE(mode);
    compile(
        [&] {
          glEvalMesh1(GL_LINE, 0, 4);
          // Both flags are read inside the body, after the mesh and before glEndList ends the
          // compilation. Executing the mesh issues a group of its own which must stay out of the
          // list, and commands after it must still be recorded in the mode the list was opened
          // with.
          EXPECT_TRUE(testFlag(gc, CF_LIST_COMPILING)) << "the compilation goes on";
          EXPECT_EQ(testFlag(gc, CF_LIST_COMPILE_AND_EXECUTE), mode == GL_COMPILE_AND_EXECUTE);
        },
        mode);
    const auto rs = records(kList);
    // The opening record, the mesh and the closing record, in both modes. The mesh record is the
    // header and three words, 4 + 12 = 16 bytes, however many points the range 0 to 4 evaluates.
    ASSERT_EQ(rs.size(), 3u) << "no Begin block of the mesh's own group";
    EXPECT_EQ(rs[1], std::make_pair(kOpEvalMesh1, 16u));
  }
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// The compile tables hold a compiler in every slot whose command a list
// records; the commands whose records carry an image are compiled elsewhere.
TEST(ListCompileTable, EveryRecordedCommandHasItsCompiler) {
  // These names are matched against each slot's command by content and taken out of the count, so
  // a name misspelt here would let its slot into the loop and change the total.
  const std::vector<std::string_view> imageCommands = {
      "glBitmap",     "glPolygonStipple", "glMap1f",         "glMap1d",         "glMap2f",     "glMap2d",
      "glTexImage1D", "glTexImage2D",     "glTexSubImage1D", "glTexSubImage2D", "glDrawPixels"};
  int compilers = 0;
  for (const CWSlotInfo& s : kCWDispatchSlots) {
    // Slots of any other kind are passed over, so a null entry is an error only where the slot
    // table says that the command has a compiler.
    if (s.listKind != CWListKind::COMPILER) continue;
    if (std::find(imageCommands.begin(), imageCommands.end(), s.command) != imageCommands.end()) continue;
    ++compilers;
    EXPECT_NE(CWListCompileEntry(s.slot), nullptr) << s.command;
  }
  // Pins the number of slots examined. Without it, a slot that lost its COMPILER kind would drop
  // out of the loop unnoticed. Adding or removing a recorded command outside the excluded names
  // means changing this number too.
  EXPECT_EQ(compilers, 162);
}

}  // namespace
}  // namespace oglt
