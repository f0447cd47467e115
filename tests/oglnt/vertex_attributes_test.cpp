// The vertex-attribute entry points, called through the system OpenGL
// library: each stores its converted values at the slot of the next vertex and
// sets the attribute's given bit there. Expected values are computed here in
// double precision from the conversion rules: unsigned c / (2^b - 1), signed
// (2c + 1) / (2^b - 1), colours times 256.
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "current_context_fixture.h"
#include "oglnt/driver_exports.h"
#include "oglnt/gl_context.h"
#include "opengl32/opengl32.h"

namespace oglt {
namespace {

// Runs every test body inside an open glBegin(GL_POINTS) group, so attribute and vertex calls are
// legal and their results can be read straight from the context's input arrays. Attribute calls
// write at slot gc->vertexCount and leave the count alone, so repeated calls overwrite one slot
// until a glVertex call moves on. The table-driven tests put each entry point's scalar and vector
// forms through the same checks; the later tests cover the cut of a full group, edge flags and a w
// that is not positive. A test that closes the group itself must open another before it returns,
// because TearDown ends it.
class VertexAttributeTest : public CurrentContextTest {
 protected:
  void SetUp() override {
    CurrentContextTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check glBegin
    // would run on a setup that failed.
    if (HasFatalFailure()) return;
    glBegin(GL_POINTS);
  }
  void TearDown() override {
    // The group is closed first, so an error recorded by glEnd itself also fails the check below.
    // The error is read from the field rather than with glGetError, which would clear it.
    glEnd();
    EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR) << "no attribute entry point records an error";
    CurrentContextTest::TearDown();
  }
};

constexpr double U8 = 255.0, U16 = 65535.0, U32 = 4294967295.0;
// The signed rule reaches both ends exactly but has no zero: s8(127) = 255/255 = 1, s8(-128) =
// -255/255 = -1, and s8(0) = 1/255.
double s8(double c) { return (2 * c + 1) / U8; }
double s16(double c) { return (2 * c + 1) / U16; }
double s32(double c) { return (2 * c + 1) / U32; }

// Component k is read at got[k * stride]: stride 1 suits packed colours, and
// VERTEX_BUFFER_CAPACITY steps from one plane to the next. Only as many components as expected
// holds are compared.
void expectNear(const std::vector<double>& expected, const float* got, int stride, const std::string& what) {
  for (size_t k = 0; k < expected.size(); ++k) {
    const double e = expected[k];
    // The tolerance is absolute up to magnitude 1 and relative above it, as float spacing grows
    // with the value: an expected 0.5 allows 1e-6, an expected 256 allows 2.56e-4.
    EXPECT_NEAR(got[k * stride], e, 1e-6 * std::max(1.0, std::fabs(e))) << what << " component " << k;
  }
}

// A colour entry point in its scalar and vector forms, and the colour it
// stores (scaled by 256).
struct ColorCase {
  const char* what;
  std::function<void()> scalar;
  std::function<void()> vector;
  std::vector<double> expected;
};

TEST_F(VertexAttributeTest, ColoursOfEveryTypeAreConvertedAndScaled) {
  // Each array has four elements even for the three-component forms. A glColor3bv that read b[3]
  // would store an alpha of s8(-1) * 256, about -1.004, instead of the expected 256.
  const GLbyte b[4] = {127, -128, 0, -1};
  const GLubyte ub[4] = {255, 0, 128, 51};
  const GLshort s[4] = {32767, -32768, 100, 0};
  const GLushort us[4] = {65535, 0, 1000, 32768};
  const GLint i[4] = {INT_MAX, INT_MIN, 0, 1000000};
  const GLuint ui[4] = {0xFFFFFFFFu, 0x80000000u, 0, 12345678};
  const GLfloat f[4] = {2.0f, -1.0f, 0.5f, 1.0f};
  const GLdouble d[4] = {0.25, 1.5, -0.125, 0.75};
  // The vector is taken by value, so scaling changes only the copy that is returned.
  auto x256 = [](std::vector<double> v) {
    for (double& c : v) c *= 256.0;
    return v;
  };
  // Three-component rows expect an alpha of 1.0, stored as 256. An unsigned byte of 51 gives 51 /
  // 255 * 256 = 51.2. Float and double inputs are only scaled, so 2.0 becomes 512 and -1.0 becomes
  // -256.
  const ColorCase cases[] = {
      {"3b", [&] { glColor3b(b[0], b[1], b[2]); }, [&] { glColor3bv(b); }, x256({s8(127), s8(-128), s8(0), 1.0})},
      {"4b", [&] { glColor4b(b[0], b[1], b[2], b[3]); }, [&] { glColor4bv(b); },
       x256({s8(127), s8(-128), s8(0), s8(-1)})},
      {"3ub", [&] { glColor3ub(ub[0], ub[1], ub[2]); }, [&] { glColor3ubv(ub); }, x256({255 / U8, 0, 128 / U8, 1.0})},
      {"4ub", [&] { glColor4ub(ub[0], ub[1], ub[2], ub[3]); }, [&] { glColor4ubv(ub); },
       x256({255 / U8, 0, 128 / U8, 51 / U8})},
      {"3s", [&] { glColor3s(s[0], s[1], s[2]); }, [&] { glColor3sv(s); },
       x256({s16(32767), s16(-32768), s16(100), 1.0})},
      {"4s", [&] { glColor4s(s[0], s[1], s[2], s[3]); }, [&] { glColor4sv(s); },
       x256({s16(32767), s16(-32768), s16(100), s16(0)})},
      {"3us", [&] { glColor3us(us[0], us[1], us[2]); }, [&] { glColor3usv(us); }, x256({1.0, 0, 1000 / U16, 1.0})},
      {"4us", [&] { glColor4us(us[0], us[1], us[2], us[3]); }, [&] { glColor4usv(us); },
       x256({1.0, 0, 1000 / U16, 32768 / U16})},
      {"3i", [&] { glColor3i(i[0], i[1], i[2]); }, [&] { glColor3iv(i); },
       x256({s32(INT_MAX), s32(INT_MIN), s32(0), 1.0})},
      {"4i", [&] { glColor4i(i[0], i[1], i[2], i[3]); }, [&] { glColor4iv(i); },
       x256({s32(INT_MAX), s32(INT_MIN), s32(0), s32(1000000)})},
      {"3ui", [&] { glColor3ui(ui[0], ui[1], ui[2]); }, [&] { glColor3uiv(ui); },
       x256({1.0, 2147483648.0 / U32, 0, 1.0})},
      {"4ui", [&] { glColor4ui(ui[0], ui[1], ui[2], ui[3]); }, [&] { glColor4uiv(ui); },
       x256({1.0, 2147483648.0 / U32, 0, 12345678 / U32})},
      {"3f: not clamped", [&] { glColor3f(f[0], f[1], f[2]); }, [&] { glColor3fv(f); }, {512, -256, 128, 256}},
      {"4f", [&] { glColor4f(f[0], f[1], f[2], f[3]); }, [&] { glColor4fv(f); }, {512, -256, 128, 256}},
      {"3d", [&] { glColor3d(d[0], d[1], d[2]); }, [&] { glColor3dv(d); }, {64, 384, -32, 256}},
      {"4d", [&] { glColor4d(d[0], d[1], d[2], d[3]); }, [&] { glColor4dv(d); }, {64, 384, -32, 192}},
  };
  // One slot serves the whole loop because no colour call advances the vertex count; the last
  // check of the test confirms it.
  const int slot = gc->vertexCount;
  const InputPointerSet& in = gc->inputPointers;
  for (const ColorCase& c : cases) {
    // Iterating over the addresses of the two members lets the message tell the forms apart by
    // comparing pointers.
    for (const auto* call : {&c.scalar, &c.vector}) {
      // Both forms write the same values to the same slot. Without the sentinel and the cleared
      // bit, a vector form that did nothing would pass on what the scalar form left behind.
      std::fill(in.colors + 4 * slot, in.colors + 4 * slot + 4, -999.0f);
      clearGivenBit(in.colorGivenBits, slot);
      (*call)();
      const std::string what = std::string("glColor") + c.what + (call == &c.vector ? " (vector)" : "");
      expectNear(c.expected, in.colors + 4 * slot, 1, what);
      EXPECT_TRUE(givenBit(in.colorGivenBits, slot)) << what;
    }
  }
  EXPECT_EQ(gc->vertexCount, slot) << "attributes wait for their vertex";
}

// A planar attribute entry point in its two forms and the components it
// stores in its planes.
struct PlanarCase {
  const char* what;
  std::function<void()> scalar;
  std::function<void()> vector;
  // Normals list three components here and vertices four; the length decides how many planes are
  // compared.
  std::vector<double> expected;
};

TEST_F(VertexAttributeTest, NormalsOfEveryTypeAreConvertedNotNormalised) {
  const GLbyte b[3] = {127, -128, 0};
  const GLshort s[3] = {32767, 0, -32768};
  const GLint i[3] = {INT_MAX, 0, INT_MIN};
  // This normal has length 5. It must come back as (3, 4, 0); normalising would give (0.6, 0.8,
  // 0).
  const GLfloat f[3] = {3.0f, 4.0f, 0.0f};
  const GLdouble d[3] = {0.1, -2.5, 7.0};
  const PlanarCase cases[] = {
      {"b", [&] { glNormal3b(b[0], b[1], b[2]); }, [&] { glNormal3bv(b); }, {s8(127), s8(-128), s8(0)}},
      {"s", [&] { glNormal3s(s[0], s[1], s[2]); }, [&] { glNormal3sv(s); }, {s16(32767), s16(0), s16(-32768)}},
      {"i", [&] { glNormal3i(i[0], i[1], i[2]); }, [&] { glNormal3iv(i); }, {s32(INT_MAX), s32(0), s32(INT_MIN)}},
      {"f", [&] { glNormal3f(f[0], f[1], f[2]); }, [&] { glNormal3fv(f); }, {3, 4, 0}},
      {"d", [&] { glNormal3d(d[0], d[1], d[2]); }, [&] { glNormal3dv(d); }, {0.1, -2.5, 7.0}},
  };
  const int slot = gc->vertexCount;
  const InputPointerSet& in = gc->inputPointers;
  for (const PlanarCase& c : cases) {
    for (const auto* call : {&c.scalar, &c.vector}) {
      clearGivenBit(in.normalGivenBits, slot);
      (*call)();
      const std::string what = std::string("glNormal3") + c.what + (call == &c.vector ? "v" : "");
      // x lies at slot, y at slot + VERTEX_BUFFER_CAPACITY and z at slot + 2 *
      // VERTEX_BUFFER_CAPACITY.
      expectNear(c.expected, in.normalPlanes + slot, VERTEX_BUFFER_CAPACITY, what);
      EXPECT_TRUE(givenBit(in.normalGivenBits, slot)) << what;
    }
  }
}

TEST_F(VertexAttributeTest, TextureCoordinatesOfEverySizeAndType) {
  const GLshort s[4] = {7, -3, 2, 4};
  const GLint i[4] = {-3, 5, 100000, 2};
  const GLfloat f[4] = {0.5f, 0.25f, 2.0f, 0.125f};
  const GLdouble d[4] = {1.5, -0.5, 3.0, 0.5};
  struct TexCase {
    const char* what;
    std::function<void()> scalar;
    std::function<void()> vector;
    // Always two values: the one-component forms must store t = 0 as well as s.
    std::vector<double> st;
    std::vector<double> rq;  // empty: r and q are not written
  };
  // Integer coordinates are converted by value, not mapped to a unit range, so a short 7 is stored
  // as 7.0. The three-component forms supply q = 1.
  const TexCase cases[] = {
      {"1s", [&] { glTexCoord1s(s[0]); }, [&] { glTexCoord1sv(s); }, {7, 0}, {}},
      {"1i", [&] { glTexCoord1i(i[0]); }, [&] { glTexCoord1iv(i); }, {-3, 0}, {}},
      {"1f", [&] { glTexCoord1f(f[0]); }, [&] { glTexCoord1fv(f); }, {0.5, 0}, {}},
      {"1d", [&] { glTexCoord1d(d[0]); }, [&] { glTexCoord1dv(d); }, {1.5, 0}, {}},
      {"2s", [&] { glTexCoord2s(s[0], s[1]); }, [&] { glTexCoord2sv(s); }, {7, -3}, {}},
      {"2i", [&] { glTexCoord2i(i[0], i[1]); }, [&] { glTexCoord2iv(i); }, {-3, 5}, {}},
      {"2f", [&] { glTexCoord2f(f[0], f[1]); }, [&] { glTexCoord2fv(f); }, {0.5, 0.25}, {}},
      {"2d", [&] { glTexCoord2d(d[0], d[1]); }, [&] { glTexCoord2dv(d); }, {1.5, -0.5}, {}},
      {"3s", [&] { glTexCoord3s(s[0], s[1], s[2]); }, [&] { glTexCoord3sv(s); }, {7, -3}, {2, 1}},
      {"3i", [&] { glTexCoord3i(i[0], i[1], i[2]); }, [&] { glTexCoord3iv(i); }, {-3, 5}, {100000, 1}},
      {"3f", [&] { glTexCoord3f(f[0], f[1], f[2]); }, [&] { glTexCoord3fv(f); }, {0.5, 0.25}, {2, 1}},
      {"3d", [&] { glTexCoord3d(d[0], d[1], d[2]); }, [&] { glTexCoord3dv(d); }, {1.5, -0.5}, {3, 1}},
      {"4s", [&] { glTexCoord4s(s[0], s[1], s[2], s[3]); }, [&] { glTexCoord4sv(s); }, {7, -3}, {2, 4}},
      {"4i", [&] { glTexCoord4i(i[0], i[1], i[2], i[3]); }, [&] { glTexCoord4iv(i); }, {-3, 5}, {100000, 2}},
      {"4f", [&] { glTexCoord4f(f[0], f[1], f[2], f[3]); }, [&] { glTexCoord4fv(f); }, {0.5, 0.25}, {2, 0.125}},
      {"4d", [&] { glTexCoord4d(d[0], d[1], d[2], d[3]); }, [&] { glTexCoord4dv(d); }, {1.5, -0.5}, {3, 0.5}},
  };
  const int slot = gc->vertexCount;
  const InputPointerSet& in = gc->inputPointers;
  for (const TexCase& c : cases) {
    for (const auto* call : {&c.scalar, &c.vector}) {
      clearGivenBit(in.stGivenBits, slot);
      clearGivenBit(in.rqGivenBits, slot);
      // The sentinels give r and q a known value, which the one- and two-component forms must
      // leave in place.
      in.rqPlanes[slot] = -999.0f;
      in.rqPlanes[VERTEX_BUFFER_CAPACITY + slot] = -999.0f;
      (*call)();
      const std::string what = std::string("glTexCoord") + c.what + (call == &c.vector ? "v" : "");
      expectNear(c.st, in.stPlanes + slot, VERTEX_BUFFER_CAPACITY, what);
      EXPECT_TRUE(givenBit(in.stGivenBits, slot)) << what;
      if (c.rq.empty()) {
        EXPECT_FALSE(givenBit(in.rqGivenBits, slot)) << what;
        EXPECT_EQ(in.rqPlanes[slot], -999.0f) << what << ": r is not written";
      } else {
        expectNear(c.rq, in.rqPlanes + slot, VERTEX_BUFFER_CAPACITY, what);
        EXPECT_TRUE(givenBit(in.rqGivenBits, slot)) << what;
      }
    }
  }
}

TEST_F(VertexAttributeTest, VerticesOfEverySizeAndType) {
  const GLshort s[4] = {-3, 7, 2, 2};
  const GLint i[4] = {100, -200, 300, 4};
  const GLfloat f[4] = {2.0f, 4.0f, 6.0f, 2.0f};
  const GLdouble d[4] = {0.5, -1.5, 3.0, 0.5};
  // Missing components become z = 0 and w = 1. With a positive w the position is stored divided by
  // it and w as 1: the shorts (-3, 7, 2, 2) give (-1.5, 3.5, 1, 1), and the doubles (0.5, -1.5, 3,
  // 0.5) give (1, -3, 6, 1). The 12 rows send 24 vertices in all; the table must stay short of
  // 115, where the count returns to 0 and the slot + 1 check would fail.
  const PlanarCase cases[] = {
      {"2s", [&] { glVertex2s(s[0], s[1]); }, [&] { glVertex2sv(s); }, {-3, 7, 0, 1}},
      {"2i", [&] { glVertex2i(i[0], i[1]); }, [&] { glVertex2iv(i); }, {100, -200, 0, 1}},
      {"2f", [&] { glVertex2f(f[0], f[1]); }, [&] { glVertex2fv(f); }, {2, 4, 0, 1}},
      {"2d", [&] { glVertex2d(d[0], d[1]); }, [&] { glVertex2dv(d); }, {0.5, -1.5, 0, 1}},
      {"3s", [&] { glVertex3s(s[0], s[1], s[2]); }, [&] { glVertex3sv(s); }, {-3, 7, 2, 1}},
      {"3i", [&] { glVertex3i(i[0], i[1], i[2]); }, [&] { glVertex3iv(i); }, {100, -200, 300, 1}},
      {"3f", [&] { glVertex3f(f[0], f[1], f[2]); }, [&] { glVertex3fv(f); }, {2, 4, 6, 1}},
      {"3d", [&] { glVertex3d(d[0], d[1], d[2]); }, [&] { glVertex3dv(d); }, {0.5, -1.5, 3, 1}},
      {"4s", [&] { glVertex4s(s[0], s[1], s[2], s[3]); }, [&] { glVertex4sv(s); }, {-1.5, 3.5, 1, 1}},
      {"4i", [&] { glVertex4i(i[0], i[1], i[2], i[3]); }, [&] { glVertex4iv(i); }, {25, -50, 75, 1}},
      {"4f", [&] { glVertex4f(f[0], f[1], f[2], f[3]); }, [&] { glVertex4fv(f); }, {1, 2, 3, 1}},
      {"4d", [&] { glVertex4d(d[0], d[1], d[2], d[3]); }, [&] { glVertex4dv(d); }, {1, -3, 6, 1}},
  };
  const InputPointerSet& in = gc->inputPointers;
  for (const PlanarCase& c : cases) {
    for (const auto* call : {&c.scalar, &c.vector}) {
      // The slot is read again for each call, since every glVertex advances the count.
      const int slot = gc->vertexCount;
      // A nonzero word is planted one slot ahead, so the zero found after the call must have been
      // written by it.
      in.flagWords[slot + 1] = 0xDEAD;
      (*call)();
      const std::string what = std::string("glVertex") + c.what + (call == &c.vector ? "v" : "");
      EXPECT_EQ(gc->vertexCount, slot + 1) << what;
      expectNear(c.expected, in.positionPlanes + slot, VERTEX_BUFFER_CAPACITY, what);
      EXPECT_EQ(in.flagWords[slot + 1], 0u) << what << ": the next slot's flag word is cleared";
    }
  }
}

TEST_F(VertexAttributeTest, TheHundredAndFifteenthVertexOfAGroupAsksForACut) {
  for (int k = 0; k < 114; ++k) glVertex2f(0, 0);
  EXPECT_EQ(gc->vertexCount, 114 + 0);
  glVertex2f(0, 0);
  EXPECT_EQ(gc->vertexCount, 0) << "points are cut at once and carry nothing over";
  // The cut happens inside the group: no glEnd has been called, and the flag is expected while the
  // fixture's glBegin is still open.
  EXPECT_NE(gc->bufferState & BUFFER_CONTINUED, 0u);
}

TEST_F(VertexAttributeTest, EdgeFlagsMarkTheirSlot) {
  // Two vertices move the next slot to 2, so a flag written to slot 0 by mistake would be noticed.
  glVertex2f(0, 0);
  glVertex2f(1, 0);
  const InputPointerSet& in = gc->inputPointers;
  glEdgeFlag(GL_FALSE);
  EXPECT_FALSE(givenBit(in.edgeFlagValues, 2));
  // A false flag still counts as given: the value bit and the given bit are separate.
  EXPECT_TRUE(givenBit(in.edgeFlagGivenBits, 2));
  EXPECT_EQ(gc->currentEdgeFlag, 0);
  EXPECT_EQ(gc->lastEdgeFlagIndex, 2);
  // Any nonzero byte sets the slot's value bit, while the current flag keeps the 7 unchanged
  // rather than reducing it to GL_TRUE.
  const GLboolean on = 7;
  glEdgeFlagv(&on);
  EXPECT_TRUE(givenBit(in.edgeFlagValues, 2));
  EXPECT_EQ(gc->currentEdgeFlag, 7) << "the flag byte itself";
}

// A vertex kept with a w that is not positive marks its own buffer only.
TEST_F(VertexAttributeTest, TheKeptWMarksOnlyItsBuffer) {
  glVertex4f(1, 1, 1, -1);
  // The vertex is at slot 0, so its w is the first element of the fourth plane. It stays -1,
  // unlike a positive w, which is divided out and stored as 1.
  EXPECT_EQ(gc->inputPointers.positionPlanes[3 * VERTEX_BUFFER_CAPACITY], -1.0f) << "w in its plane";
  // glFlush is not allowed between glBegin and glEnd, so the group is closed before the flush.
  glEnd();
  glFlush();
  EXPECT_NE(gc->bufferFlags & BUFFER_W_NOT_POSITIVE, 0u);
  glBegin(GL_POINTS);
  // This vertex has w = 1, so a flag still set after the second flush could only be left over from
  // the first buffer.
  glVertex2f(0, 0);
  glEnd();
  glFlush();
  EXPECT_EQ(gc->bufferFlags & BUFFER_W_NOT_POSITIVE, 0u);
  // Reopens a group for the glEnd in TearDown, which would otherwise record GL_INVALID_OPERATION
  // and fail the error check there.
  glBegin(GL_POINTS);
}

}  // namespace
}  // namespace oglt
