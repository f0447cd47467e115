// Vertex arrays seen from the buffers handed over for processing: every
// array type and size stores what the same vertices given by immediate calls
// store, the conversions give the values GL prescribes, long draws are cut
// like long groups, and the pointer, enable and drawing commands refuse bad
// arguments without changing anything.
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "array_cases.h"
#include "oglnt/context_flags.h"
#include "processed_buffer_log.h"

namespace oglt {
namespace {

using VertexArrayTest = VertexInputTest;
using zt::ArrayCase;
using zt::Attribute;
using zt::kElements;

// The float positions of the attribute rows' vertices.
const GLfloat kPositions[kElements][3] = {{1, 2, 0}, {3, 4, 0.5f}, {5, 6, -0.5f}, {7, 8, 0}, {9, 10, 0.25f}};

// The result is why->empty(), so the caller must pass an empty string. Every field is compared
// even after a mismatch, and each difference adds its name, so one failure lists all the fields
// that differ.
bool sameBuffer(const ProcessedBuffer& a, const ProcessedBuffer& b, std::string* why) {
  // Flattens the per-vertex arrays to 32-bit words, because comparing floats would call 0.0 and
  // -0.0 equal and a NaN unequal to itself. A different number of vertices also shows, as vectors
  // of different length.
  auto bits = [](const auto& v) {
    std::vector<uint32_t> out;
    for (const auto& e : v)
      for (float f : e) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        out.push_back(w);
      }
    return out;
  };
  if (bits(a.positions) != bits(b.positions)) *why = "positions";
  if (bits(a.colors) != bits(b.colors)) *why += " colours";
  if (bits(a.normals) != bits(b.normals)) *why += " normals";
  if (bits(a.st) != bits(b.st)) *why += " s,t";
  if (bits(a.rq) != bits(b.rq)) *why += " r,q";
  if (a.flags != b.flags) *why += " buffer flags";
  if (a.groups != b.groups) *why += " groups";
  return why->empty();
}

TEST_F(VertexArrayTest, EveryArrayTypeAndSizeStoresWhatTheImmediateCallsStore) {
  for (const ArrayCase& c : zt::everyArrayCase()) {
    for (int padding : {0, 1}) {
      const int tight = c.size * c.componentBytes;
      // Stride 0 tells GL that the elements are tightly packed; the padded round leaves one unused
      // component between elements. For three 2-byte components tight is 6, so the strides are 0
      // and 8 while step, the real distance in bytes, is 6 and then 8.
      const int stride = padding == 0 ? 0 : tight + c.componentBytes;
      const int step = stride == 0 ? tight : stride;
      const std::string what = c.name + (padding ? " with a padded stride" : " tightly packed");
      std::vector<unsigned char> bytes;
      c.fill(bytes, step);

      // Through the array.
      processedBuffers().clear();
      glColor4f(0.5f, 0.25f, 0.125f, 1.0f);  // a current colour the rows without one keep
      glFlush();
      zt::setPointer(c, stride, bytes.data());
      glEnableClientState(zt::arrayName(c.attribute));
      // Without a vertex array nothing would be drawn, so the rows for other attributes borrow
      // kPositions. A row for the vertex array itself supplies its own positions.
      if (c.attribute != Attribute::VERTEX) {
        glVertexPointer(3, GL_FLOAT, 0, kPositions);
        glEnableClientState(GL_VERTEX_ARRAY);
      }
      glDrawArrays(GL_POINTS, 0, kElements);
      glFlush();
      glDisableClientState(zt::arrayName(c.attribute));
      glDisableClientState(GL_VERTEX_ARRAY);
      ASSERT_EQ(gc->glErrorCode, GL_NO_ERROR) << what;
      ASSERT_EQ(drawnBuffers().size(), 1u) << what;
      // This is a copy, taken before the log is cleared and filled again by the immediate calls.
      const ProcessedBuffer fromArray = drawnBuffers()[0];

      // The same elements given one by one.
      processedBuffers().clear();
      // GL leaves the current colour undefined after a draw that used a colour array, so it is set
      // again here. Both halves must start from the same colour, or rows without a colour of their
      // own would differ for that reason alone.
      glColor4f(0.5f, 0.25f, 0.125f, 1.0f);
      glFlush();
      glBegin(GL_POINTS);
      for (int e = 0; e < kElements; ++e) {
        // The attribute goes before the vertex, since glVertex takes the values that are current
        // when it is called. In a row for the vertex array this call gives the vertex itself, so
        // no second one follows.
        c.immediate(bytes.data() + e * step);
        if (c.attribute != Attribute::VERTEX) glVertex3fv(kPositions[e]);
      }
      glEnd();
      glFlush();
      ASSERT_EQ(drawnBuffers().size(), 1u) << what;
      std::string why;
      // The condition runs before the message is built, so why already holds the names of the
      // differing fields when it is printed.
      EXPECT_TRUE(sameBuffer(fromArray, drawnBuffers()[0], &why)) << what << " differs in" << why;
    }
  }
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

// Drawn through the array and processed: the one vertex's stored values.
ProcessedBuffer drawOne(GLenum mode = GL_POINTS, GLsizei count = 1) {
  // Clearing first makes drawn[0] below belong to this draw and not to an earlier one.
  processedBuffers().clear();
  glDrawArrays(mode, 0, count);
  glFlush();
  const auto drawn = drawnBuffers();
  // If nothing was processed, an empty buffer comes back instead of an index past the end. Callers
  // therefore check the size of the vector they need before they read element 0.
  return drawn.empty() ? ProcessedBuffer{} : drawn[0];
}

TEST_F(VertexArrayTest, IntegerComponentsConvertAsGLPrescribes) {
  // GL keeps only the address given to a pointer call and reads the data when drawing, so these
  // local arrays must stay alive until the last drawOne that uses them.
  const GLfloat position[3] = {0, 0, 0};
  glVertexPointer(3, GL_FLOAT, 0, position);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);

  const GLubyte ub[3] = {255, 0, 128};
  glColorPointer(3, GL_UNSIGNED_BYTE, 0, ub);
  ProcessedBuffer b = drawOne();
  ASSERT_EQ(b.colors.size(), 1u);
  // Colours are stored on a scale where 1.0 becomes 256: the byte 255 is 255 / 255 = 1.0, stored
  // as 256, and the byte 128 is 128 / 255, stored as about 128.502.
  EXPECT_FLOAT_EQ(b.colors[0][0], 256.0f);
  EXPECT_FLOAT_EQ(b.colors[0][1], 0.0f);
  EXPECT_NEAR(b.colors[0][2], 128.0 / 255.0 * 256.0, 1e-4);
  EXPECT_FLOAT_EQ(b.colors[0][3], 256.0f) << "a three-component colour is opaque";

  const GLuint ui[3] = {0xFFFFFFFFu, 0, 0x80000000u};
  glColorPointer(3, GL_UNSIGNED_INT, 0, ui);
  b = drawOne();
  ASSERT_EQ(b.colors.size(), 1u);
  EXPECT_FLOAT_EQ(b.colors[0][0], 256.0f) << "the largest unsigned int is 1.0";
  // 0x80000000 / 0xFFFFFFFF is just over one half, which gives 128 on the stored scale. The
  // tolerance covers the tiny excess and float rounding.
  EXPECT_NEAR(b.colors[0][2], 128.0, 1e-4);
  glDisableClientState(GL_COLOR_ARRAY);

  glEnableClientState(GL_NORMAL_ARRAY);
  // The extremes and zero of a signed byte under (2c + 1) / 255: 127 gives 255 / 255 = 1, -128
  // gives -255 / 255 = -1, and 0 gives 1 / 255, about 0.0039.
  const GLbyte n[3] = {127, -128, 0};
  glNormalPointer(GL_BYTE, 0, n);
  b = drawOne();
  ASSERT_EQ(b.normals.size(), 1u);
  EXPECT_FLOAT_EQ(b.normals[0][0], 1.0f);
  EXPECT_FLOAT_EQ(b.normals[0][1], -1.0f);
  EXPECT_NEAR(b.normals[0][2], 1.0 / 255.0, 1e-7) << "signed zero maps to (2c + 1) / 255";
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

TEST_F(VertexArrayTest, TextureCoordinateSizesCompleteTheMissingComponents) {
  const GLfloat position[3] = {0, 0, 0};
  glVertexPointer(3, GL_FLOAT, 0, position);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // All four components are filled, so reading more of them than the array's size allows would
  // show. At size 1 a t of 0.5 would appear instead of 0, and at size 3 a q of 2 instead of 1.
  const GLfloat tc[4] = {0.25f, 0.5f, 0.75f, 2.0f};

  glTexCoordPointer(1, GL_FLOAT, 0, tc);
  ProcessedBuffer b = drawOne();
  ASSERT_EQ(b.st.size(), 1u);
  EXPECT_EQ(b.st[0], (std::array<float, 2>{0.25f, 0.0f}));
  EXPECT_NE(b.flags & BUFFER_RQ_NONE, 0u) << "a one-component array gives no r and q";

  glTexCoordPointer(3, GL_FLOAT, 0, tc);
  b = drawOne();
  ASSERT_EQ(b.rq.size(), 1u);
  EXPECT_EQ(b.rq[0], (std::array<float, 2>{0.75f, 1.0f})) << "q is 1 for three components";
  EXPECT_NE(b.flags & BUFFER_RQ_ALL, 0u);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

TEST_F(VertexArrayTest, AFourComponentVertexDrawnThroughAnIndexListIsDividedByItsOwnW) {
  // Each vertex has a different w, so dividing by the w of another element gives a wrong position.
  // In index order 2, 0, 1 the results are {1, 2, 3} / 4 = {0.25, 0.5, 0.75}, {2, 4, 6} / 2 = {1,
  // 2, 3} and {9, 9, 9} / 3 = {3, 3, 3}.
  const GLfloat v[3][4] = {{2, 4, 6, 2}, {9, 9, 9, 3}, {1, 2, 3, 4}};
  glVertexPointer(4, GL_FLOAT, 0, v);
  glEnableClientState(GL_VERTEX_ARRAY);
  const GLuint indices[3] = {2, 0, 1};
  processedBuffers().clear();
  glDrawElements(GL_POINTS, 3, GL_UNSIGNED_INT, indices);
  glFlush();
  ASSERT_EQ(drawnBuffers().size(), 1u);
  const auto p = drawnBuffers()[0].positions;
  ASSERT_EQ(p.size(), 3u);
  EXPECT_FLOAT_EQ(p[0][0], 0.25f);
  EXPECT_FLOAT_EQ(p[0][2], 0.75f);
  EXPECT_FLOAT_EQ(p[1][1], 2.0f);
  EXPECT_FLOAT_EQ(p[2][0], 3.0f);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// ---------------------------------------------------------------------------
// The walker.

TEST_F(VertexArrayTest, ThreeHundredTrianglesArriveInCutBuffersEachDrawnOnce) {
  // N counts vertices: 300 of them make 100 triangles.
  constexpr int N = 300;
  std::vector<GLfloat> v(3 * N), n(3 * N), c(4 * N);
  for (int i = 0; i < N; ++i) {
    // x is the vertex's own number, so the processed positions show which vertex arrived and in
    // what order.
    v[3 * i] = static_cast<float>(i);
    v[3 * i + 1] = static_cast<float>(i % 3);
    n[3 * i + 2] = 1.0f;
    c[4 * i] = static_cast<float>(i % 5) / 4.0f;
    c[4 * i + 3] = 1.0f;
  }
  glVertexPointer(3, GL_FLOAT, 0, v.data());
  glNormalPointer(GL_FLOAT, 0, n.data());
  glColorPointer(4, GL_FLOAT, 0, c.data());
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  processedBuffers().clear();
  glDrawArrays(GL_TRIANGLES, 0, N);
  glFlush();
  std::vector<float> xs;
  const auto drawn = drawnBuffers();
  // With at most 118 vertices in a buffer, two buffers hold no more than 236 of the 300, so there
  // must be at least three.
  ASSERT_GE(drawn.size(), 3u);
  for (const ProcessedBuffer& b : drawn) {
    EXPECT_LE(b.positions.size(), 118u);
    EXPECT_EQ(b.positions.size() % 3, 0u) << "cut at a triangle boundary";
    for (size_t i = 0; i < b.positions.size(); ++i) {
      xs.push_back(b.positions[i][0]);
      // The red given was (x % 5) / 4 and storing multiplies by 256, which makes (x % 5) * 64.
      // Vertex 7 has 2 / 4 = 0.5, stored as 128. A colour shifted by a cut would not match the x
      // beside it.
      EXPECT_EQ(b.colors[i][0], static_cast<float>(static_cast<int>(b.positions[i][0]) % 5) * 64.0f)
          << "each vertex keeps its own colour";
    }
  }
  // The total together with the order checked below proves that no vertex was lost, repeated or
  // moved at a cut. It is an ASSERT because the loop then indexes xs up to N - 1.
  ASSERT_EQ(xs.size(), static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) EXPECT_EQ(xs[i], static_cast<float>(i));
  for (GLenum a : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY}) glDisableClientState(a);
}

TEST_F(VertexArrayTest, ALongStripFromAnArrayGivesTheSameTrianglesAsTheSameStripGivenByCalls) {
  constexpr int N = 260;
  std::vector<GLfloat> v(2 * N);
  for (int i = 0; i < N; ++i) v[2 * i] = static_cast<float>(i), v[2 * i + 1] = static_cast<float>(i % 2);
  // Reads the log as it stands at each call and returns its triangles in a form that does not
  // depend on where the strip was cut. Any three consecutive vertices of one buffer make a
  // triangle, named by their x values, which are the vertex numbers.
  auto triangles = [] {
    std::vector<std::array<float, 3>> t;
    // The inner loop tests k + 2 < size rather than k < size - 2, because the size is unsigned and
    // the subtraction would wrap for a buffer of fewer than two vertices.
    for (const ProcessedBuffer& b : drawnBuffers())
      for (size_t k = 0; k + 2 < b.positions.size(); ++k) {
        std::array<float, 3> x = {b.positions[k][0], b.positions[k + 1][0], b.positions[k + 2][0]};
        // Sorting the three numbers drops the winding, and the sort of the whole list below drops
        // the order of the buffers, so only the set of triangles and their repeats is compared.
        std::sort(x.begin(), x.end());
        t.push_back(x);
      }
    std::sort(t.begin(), t.end());
    return t;
  };
  glVertexPointer(2, GL_FLOAT, 0, v.data());
  glEnableClientState(GL_VERTEX_ARRAY);
  processedBuffers().clear();
  glDrawArrays(GL_TRIANGLE_STRIP, 0, N);
  glFlush();
  // Must be taken before the log is cleared for the second strip, as the lambda keeps nothing
  // between calls.
  const auto fromArray = triangles();
  glDisableClientState(GL_VERTEX_ARRAY);
  processedBuffers().clear();
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < N; ++i) glVertex2fv(&v[2 * i]);
  glEnd();
  glFlush();
  // A strip of N vertices has N - 2 triangles, here 258. Vertices repeated at a cut must restore
  // the triangles that span it without adding others; comparing only the two lists would miss a
  // mistake made the same way in both.
  EXPECT_EQ(fromArray.size(), static_cast<size_t>(N - 2));
  EXPECT_EQ(fromArray, triangles());
}

TEST_F(VertexArrayTest, WithoutAVertexArrayNothingIsDrawn) {
  const GLfloat c[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  glColorPointer(3, GL_FLOAT, 0, c);
  glEnableClientState(GL_COLOR_ARRAY);
  // Three colours are enabled and the count is valid, so only the missing vertex array can be the
  // reason that nothing is drawn. GL treats this as no error.
  processedBuffers().clear();
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glFlush();
  EXPECT_TRUE(drawnBuffers().empty());
  glDisableClientState(GL_COLOR_ARRAY);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

// glArrayElement outside glBegin/glEnd gives the enabled arrays' attributes
// of the element, which become the current colour, normal and texture
// coordinate, whatever came before it: a drain (which leaves no room for
// vertices), an empty group right after one, a group of points whose last
// vertex filled the buffer (which leaves it processed and empty), or a group
// whose buffer still waits. Each row sets the current values to others
// first; the expected values are the element's, as the arrays hold them.
TEST_F(VertexArrayTest, ArrayElementOutsideAGroupMakesItsAttributesCurrent) {
  const GLfloat colours[2][4] = {{1, 0, 0, 1}, {0, 0.5f, 1, 0.25f}};
  const GLfloat normals[2][3] = {{1, 0, 0}, {0, 0.6f, 0.8f}};
  const GLfloat texCoords[2][2] = {{0.25f, 0.75f}, {2, -1}};
  glColorPointer(4, GL_FLOAT, 0, colours);
  glNormalPointer(GL_FLOAT, 0, normals);
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  auto points = [](int n) {
    glBegin(GL_POINTS);
    for (int k = 0; k < n; ++k) glVertex2f(static_cast<GLfloat>(k % 60), 1);
    glEnd();
  };
  struct Case {
    const char* after;
    std::function<void()> before;
  };
  const Case cases[] = {
      {"a glFlush", [] { glFlush(); }},
      {"a glFinish", [] { glFinish(); }},
      {"an empty group right after a drain", [] {
         // The flush must come first: the empty group is then the first thing to follow the drain.
         glFlush();
         glBegin(GL_TRIANGLES);
         glEnd();
       }},
      {"a group of points that filled the buffer", [&points] { points(VERTEX_BUFFER_ROOM + 1); }},
      {"a group whose buffer waits", [&points] { points(3); }},
  };
  for (const Case& c : cases) {
    // Both elements are tried so that code which always took the first one would fail at element
    // 1.
    for (GLint element : {0, 1}) {
      SCOPED_TRACE(std::string(c.after) + ", element " + std::to_string(element));
      glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
      glNormal3f(0, 0, -1);
      // The nines also fill r and q, so the 0 and 1 checked at the end have to come from
      // completing the two-component array and cannot be left over from before.
      glTexCoord4f(9, 9, 9, 9);
      // Ends the work of the previous row, so what c.before does next decides the state in which
      // glArrayElement finds the buffer.
      glFinish();
      c.before();
      glArrayElement(element);
      GLfloat colour[4], normal[3], texCoord[4];
      // No flush stands between glArrayElement and these queries, so they must already report the
      // new values.
      glGetFloatv(GL_CURRENT_COLOR, colour);
      glGetFloatv(GL_CURRENT_NORMAL, normal);
      glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(colour[k], colours[element][k]) << "colour " << k;
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(normal[k], normals[element][k]) << "normal " << k;
      EXPECT_FLOAT_EQ(texCoord[0], texCoords[element][0]);
      EXPECT_FLOAT_EQ(texCoord[1], texCoords[element][1]);
      EXPECT_FLOAT_EQ(texCoord[2], 0.0f) << "a two-component texture coordinate has r 0";
      EXPECT_FLOAT_EQ(texCoord[3], 1.0f) << "and q 1";
    }
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

TEST_F(VertexArrayTest, SixteenBitIndicesAreZeroExtended) {
  // Room for 65536 vertices of two floats, so that the largest 16-bit index names a real element.
  // Taken as signed, 65535 would be -1 and would read in front of the array.
  std::vector<GLfloat> v(2 * 65536, 0.0f);
  v[2 * 65535] = 42.0f;
  glVertexPointer(2, GL_FLOAT, 0, v.data());
  glEnableClientState(GL_VERTEX_ARRAY);
  const GLushort index[1] = {65535};
  processedBuffers().clear();
  glDrawElements(GL_POINTS, 1, GL_UNSIGNED_SHORT, index);
  const GLubyte byteIndex[2] = {255, 0};
  // The array is changed in place after the first draw, which read only element 65535. The vector
  // is not resized, so the address given to glVertexPointer still holds.
  v[2 * 255] = 7.0f;
  glDrawElements(GL_POINTS, 2, GL_UNSIGNED_BYTE, byteIndex);
  glFlush();
  // No flush came between the two draws, and their points share one buffer: one vertex from the
  // first and two from the second make the three checked below.
  ASSERT_EQ(drawnBuffers().size(), 1u);
  const auto p = drawnBuffers()[0].positions;
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0][0], 42.0f) << "index 65535 is element 65535";
  EXPECT_EQ(p[1][0], 7.0f) << "index 255 is element 255";
  EXPECT_EQ(p[2][0], 0.0f);
  glDisableClientState(GL_VERTEX_ARRAY);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

// A count whose widened index list cannot exist (its byte size does not fit
// the address space on the system's own platform, and no heap block holds it
// on others) is refused as out of memory before anything is read or drawn.
TEST_F(VertexArrayTest, ACountTooLargeForItsWidenedIndexListIsOutOfMemoryAndDrawsNothing) {
  const GLfloat v[2] = {0, 0};
  glVertexPointer(2, GL_FLOAT, 0, v);
  glEnableClientState(GL_VERTEX_ARRAY);
  // Four indices stand behind a count of over a billion, so the refusal has to come before the
  // list is read.
  const GLushort indices[4] = {0, 0, 0, 0};
  for (GLenum type : {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT}) {
    processedBuffers().clear();
    // At four bytes an index, 0x40000001 indices need 0x100000004 bytes, which cut to 32 bits is
    // 4: a wrapped size would look like a list for a single index. The count is still positive as
    // a GLsizei, so GL_INVALID_VALUE does not apply.
    glDrawElements(GL_POINTS, 0x40000001, type, indices);
    EXPECT_EQ(gc->glErrorCode, GL_OUT_OF_MEMORY);
    // GL keeps the first error until it is read, so it is cleared by hand; otherwise the second
    // index type would pass on the error left by the first.
    gc->glErrorCode = GL_NO_ERROR;
    EXPECT_FALSE(testFlag(gc, CF_IN_BEGIN));
    glFlush();
    EXPECT_TRUE(drawnBuffers().empty());
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

TEST_F(VertexArrayTest, AnEdgeFlagArrayLeavesTheFlagOfItsLastElementCurrent) {
  const GLfloat v[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const GLboolean flags[4] = {GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE};
  glVertexPointer(2, GL_FLOAT, 0, v);
  glEdgeFlagPointer(0, flags);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_EDGE_FLAG_ARRAY);
  processedBuffers().clear();
  glDrawArrays(GL_POLYGON, 0, 4);
  glFlush();
  ASSERT_EQ(drawnBuffers().size(), 1u);
  // One flag per vertex in array order; the last is GL_FALSE, which is why the current flag below
  // is 0.
  EXPECT_EQ(drawnBuffers()[0].edgeFlags, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(gc->currentEdgeFlag, 0);
  glDisableClientState(GL_EDGE_FLAG_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  // Puts the current edge flag back to GL's initial value, since the draw left it false.
  glEdgeFlag(GL_TRUE);
}

TEST_F(VertexArrayTest, AnIndexArrayIsIgnoredInAnRGBAContext) {
  const GLfloat v[2] = {3, 4};
  const GLint index[1] = {5};
  glVertexPointer(2, GL_FLOAT, 0, v);
  glIndexPointer(GL_INT, 0, index);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_INDEX_ARRAY);
  const ProcessedBuffer b = drawOne();
  ASSERT_EQ(b.positions.size(), 1u);
  // Had the index 5 been taken as a colour, the buffer would not be marked as having none.
  EXPECT_NE(b.flags & BUFFER_COLOR_NONE, 0u) << "no colour was given";
  glDisableClientState(GL_INDEX_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

// ---------------------------------------------------------------------------
// Array state.

const ClientArrayDescriptor& descriptor(GLContext* gc, ClientArray a) { return gc->clientArrays.arrays[a]; }

TEST_F(VertexArrayTest, StridesAreKeptInBytesAndInWholeComponents) {
  const GLfloat data[16] = {};
  // Two strides are kept: the bytes as given, which the query returns, and the whole components
  // they hold, rounded down, so 6 / 4 gives 1. Nothing is drawn here, so the odd stride is never
  // used to read data.
  glColorPointer(3, GL_FLOAT, 6, data);
  EXPECT_EQ(descriptor(gc, ARRAY_COLOR).elementStride, 1) << "6 bytes are one whole float";
  GLint stride = -1;
  glGetIntegerv(GL_COLOR_ARRAY_STRIDE, &stride);
  EXPECT_EQ(stride, 6);
  // Stride 0 becomes the tight distance, which for a normal is three components. Below, 40 bytes
  // of 8-byte doubles make 5, and an edge flag array moves on by 1.
  glNormalPointer(GL_SHORT, 0, data);
  EXPECT_EQ(descriptor(gc, ARRAY_NORMAL).elementStride, 3);
  glTexCoordPointer(2, GL_DOUBLE, 40, data);
  EXPECT_EQ(descriptor(gc, ARRAY_TEXTURE_COORD).elementStride, 5);
  glEdgeFlagPointer(0, data);
  EXPECT_EQ(descriptor(gc, ARRAY_EDGE_FLAG).elementStride, 1);
  glVertexPointer(4, GL_SHORT, 0, data);
  GLint size = 0, type = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &size);
  glGetIntegerv(GL_VERTEX_ARRAY_TYPE, &type);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(type, GL_SHORT);
  GLvoid* pointer = nullptr;
  glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
  EXPECT_EQ(pointer, data);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

TEST_F(VertexArrayTest, AFreshContextDescribesItsArraysAsGLDoes) {
  const struct {
    GLenum pname;
    GLint expected;
  } rows[] = {
      {GL_VERTEX_ARRAY_SIZE, 4},
      {GL_VERTEX_ARRAY_TYPE, GL_FLOAT},
      {GL_VERTEX_ARRAY_STRIDE, 0},
      {GL_COLOR_ARRAY_SIZE, 4},
      {GL_COLOR_ARRAY_TYPE, GL_FLOAT},
      {GL_NORMAL_ARRAY_TYPE, GL_FLOAT},
      {GL_TEXTURE_COORD_ARRAY_SIZE, 4},
      {GL_INDEX_ARRAY_TYPE, GL_FLOAT},
      {GL_EDGE_FLAG_ARRAY_STRIDE, 0},
      {GL_COLOR_MATERIAL_FACE, GL_FRONT_AND_BACK},
      {GL_COLOR_MATERIAL_PARAMETER, GL_AMBIENT_AND_DIFFUSE},
  };
  for (const auto& r : rows) {
    // Starts at a value no row expects, so a query that wrote nothing would fail. The pointer
    // below starts non-null for the same reason and is never dereferenced.
    GLint v = -1;
    glGetIntegerv(r.pname, &v);
    EXPECT_EQ(v, r.expected) << std::hex << r.pname;
  }
  EXPECT_EQ(gc->enabledArrayMask, 0u);
  GLvoid* pointer = reinterpret_cast<GLvoid*>(1);
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

TEST_F(VertexArrayTest, InterleavedArraysSetEveryArrayOfTheFormatAndDisableTheOthers) {
  const GLfloat data[64] = {};
  // These two arrays are not in the format set next, so they must be found disabled after it.
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_EDGE_FLAG_ARRAY);
  // A record is 4 colour bytes and 3 floats: 4 + 12 = 16 bytes, with the vertex at offset 4. The
  // vertex array's stride in components is 16 / 4 = 4.
  glInterleavedArrays(GL_C4UB_V3F, 0, data);
  EXPECT_EQ(gc->enabledArrayMask, clientArrayBit(ARRAY_COLOR) | clientArrayBit(ARRAY_VERTEX));
  EXPECT_EQ(descriptor(gc, ARRAY_COLOR).stride, 16);
  EXPECT_EQ(descriptor(gc, ARRAY_COLOR).type, static_cast<GLenum>(GL_UNSIGNED_BYTE));
  EXPECT_EQ(descriptor(gc, ARRAY_VERTEX).stride, 16);
  EXPECT_EQ(descriptor(gc, ARRAY_VERTEX).elementStride, 4);
  EXPECT_EQ(descriptor(gc, ARRAY_VERTEX).pointer, reinterpret_cast<const unsigned char*>(data) + 4);

  // The offsets add up in record order: 16 bytes of texture coordinate, 16 of colour, the normal
  // at 32, and after its 12 bytes the vertex at 44. The given stride of 100 replaces the tight 60
  // but does not move the offsets.
  glInterleavedArrays(GL_T4F_C4F_N3F_V4F, 100, data);
  EXPECT_EQ(gc->enabledArrayMask, clientArrayBit(ARRAY_TEXTURE_COORD) | clientArrayBit(ARRAY_COLOR) |
                                      clientArrayBit(ARRAY_NORMAL) | clientArrayBit(ARRAY_VERTEX));
  EXPECT_EQ(descriptor(gc, ARRAY_NORMAL).pointer, reinterpret_cast<const unsigned char*>(data) + 32);
  EXPECT_EQ(descriptor(gc, ARRAY_VERTEX).pointer, reinterpret_cast<const unsigned char*>(data) + 44);
  EXPECT_EQ(descriptor(gc, ARRAY_VERTEX).size, 4);
  EXPECT_EQ(descriptor(gc, ARRAY_TEXTURE_COORD).elementStride, 25) << "100 bytes";
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
  gc->enabledArrayMask = 0;
}

// Interleaved records of every format, drawn, against the same values given
// by calls: the formats' offsets and strides as GL defines them.
TEST_F(VertexArrayTest, EveryInterleavedFormatDrawsTheValuesAtItsOffsets) {
  struct Format {
    GLenum format;
    int tex, colorBytes, color, normal, vertex;  // components (colorBytes: 4 unsigned bytes)
    int stride;
  };
  // The last column is the tight record size, 4 * (tex + color + normal + vertex) + colorBytes.
  // GL_T2F_C4UB_V3F has 8 + 4 + 12 = 24.
  const Format formats[] = {
      {GL_V2F, 0, 0, 0, 0, 2, 8},
      {GL_V3F, 0, 0, 0, 0, 3, 12},
      {GL_C4UB_V2F, 0, 4, 0, 0, 2, 12},
      {GL_C4UB_V3F, 0, 4, 0, 0, 3, 16},
      {GL_C3F_V3F, 0, 0, 3, 0, 3, 24},
      {GL_N3F_V3F, 0, 0, 0, 3, 3, 24},
      {GL_C4F_N3F_V3F, 0, 0, 4, 3, 3, 40},
      {GL_T2F_V3F, 2, 0, 0, 0, 3, 20},
      {GL_T4F_V4F, 4, 0, 0, 0, 4, 32},
      {GL_T2F_C4UB_V3F, 2, 4, 0, 0, 3, 24},
      {GL_T2F_C3F_V3F, 2, 0, 3, 0, 3, 32},
      {GL_T2F_N3F_V3F, 2, 0, 0, 3, 3, 32},
      {GL_T2F_C4F_N3F_V3F, 2, 0, 4, 3, 3, 48},
      {GL_T4F_C4F_N3F_V4F, 4, 0, 4, 3, 4, 60},
  };
  for (const Format& f : formats) {
    // Three records laid out by hand in GL's order: texture coordinates,
    // colour, normal, vertex.
    std::vector<unsigned char> bytes(3 * f.stride);
    for (int e = 0; e < 3; ++e) {
      unsigned char* r = bytes.data() + e * f.stride;
      // Writes one float and moves r on, since r is captured by reference. The loops below must
      // therefore run in record order.
      auto put = [&r](float v) {
        std::memcpy(r, &v, 4);
        r += 4;
      };
      for (int k = 0; k < f.tex; ++k) put(0.125f * (e + 1) + k);
      // The largest value, for e = 2 and k = 3, is 80 + 150 + 3 = 233, so each byte fits and the
      // four stay distinct.
      for (int k = 0; k < f.colorBytes; ++k) *r++ = static_cast<unsigned char>(40 * e + 50 * k + 3);
      for (int k = 0; k < f.color; ++k) put(0.25f * k + 0.125f * e);
      for (int k = 0; k < f.normal; ++k) put(k == e ? 1.0f : 0.0f);
      // The fourth component is 2, not 1, so a w that was skipped or read from the wrong offset
      // changes the position.
      for (int k = 0; k < f.vertex; ++k) put(k == 3 ? 2.0f : 10.0f * e + k);
    }
    processedBuffers().clear();
    // Stride 0 makes the call work out the record size itself, and it must arrive at f.stride or
    // the second and third records are misread. Each call also replaces the enabled set, so
    // nothing needs disabling between formats.
    glInterleavedArrays(f.format, 0, bytes.data());
    glDrawArrays(GL_POINTS, 0, 3);
    glFlush();
    ASSERT_EQ(drawnBuffers().size(), 1u) << std::hex << f.format;
    const ProcessedBuffer fromArray = drawnBuffers()[0];

    processedBuffers().clear();
    glBegin(GL_POINTS);
    // Walks the same bytes with r in the same order. The arrays are still enabled, but immediate
    // calls do not read them. The vertex comes last because it takes the attributes given before
    // it.
    for (int e = 0; e < 3; ++e) {
      const unsigned char* r = bytes.data() + e * f.stride;
      const auto* fl = reinterpret_cast<const GLfloat*>(r);
      if (f.tex == 2) glTexCoord2fv(fl);
      if (f.tex == 4) glTexCoord4fv(fl);
      r += 4 * f.tex;
      if (f.colorBytes != 0) glColor4ubv(r), r += 4;
      if (f.color == 3) glColor3fv(reinterpret_cast<const GLfloat*>(r));
      if (f.color == 4) glColor4fv(reinterpret_cast<const GLfloat*>(r));
      r += 4 * f.color;
      if (f.normal != 0) glNormal3fv(reinterpret_cast<const GLfloat*>(r)), r += 12;
      if (f.vertex == 2) glVertex2fv(reinterpret_cast<const GLfloat*>(r));
      if (f.vertex == 3) glVertex3fv(reinterpret_cast<const GLfloat*>(r));
      if (f.vertex == 4) glVertex4fv(reinterpret_cast<const GLfloat*>(r));
    }
    glEnd();
    glFlush();
    ASSERT_EQ(drawnBuffers().size(), 1u);
    std::string why;
    EXPECT_TRUE(sameBuffer(fromArray, drawnBuffers()[0], &why)) << std::hex << f.format << " differs in" << why;
  }
  gc->enabledArrayMask = 0;
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

// Each refused call records its error and leaves the array state and the
// buffer as they were.
TEST_F(VertexArrayTest, ErrorsChangeNothing) {
  const GLfloat data[8] = {};
  // Same contents as data but another address: the refused pointer calls pass this one, so a
  // pointer stored in spite of the error shows in the comparison of the array state.
  const GLfloat other[8] = {};
  const struct {
    const char* what;
    std::function<void()> call;
    GLenum error;
  } rows[] = {
      {"vertex type unsigned byte", [&] { glVertexPointer(2, GL_UNSIGNED_BYTE, 0, other); }, GL_INVALID_ENUM},
      {"vertex size 1", [&] { glVertexPointer(1, GL_FLOAT, 0, other); }, GL_INVALID_VALUE},
      {"vertex size 5", [&] { glVertexPointer(5, GL_FLOAT, 0, other); }, GL_INVALID_VALUE},
      {"vertex stride -1", [&] { glVertexPointer(3, GL_FLOAT, -1, other); }, GL_INVALID_VALUE},
      {"colour size 2", [&] { glColorPointer(2, GL_FLOAT, 0, other); }, GL_INVALID_VALUE},
      {"colour type", [&] { glColorPointer(3, GL_BITMAP, 0, other); }, GL_INVALID_ENUM},
      {"normal unsigned byte", [&] { glNormalPointer(GL_UNSIGNED_BYTE, 0, other); }, GL_INVALID_ENUM},
      {"normal stride", [&] { glNormalPointer(GL_FLOAT, -4, other); }, GL_INVALID_VALUE},
      {"texture size 0", [&] { glTexCoordPointer(0, GL_FLOAT, 0, other); }, GL_INVALID_VALUE},
      {"texture type byte", [&] { glTexCoordPointer(2, GL_BYTE, 0, other); }, GL_INVALID_ENUM},
      {"index type byte", [&] { glIndexPointer(GL_BYTE, 0, other); }, GL_INVALID_ENUM},
      {"edge flag stride", [&] { glEdgeFlagPointer(-1, other); }, GL_INVALID_VALUE},
      {"enable unknown array", [&] { glEnableClientState(GL_LIGHTING); }, GL_INVALID_ENUM},
      {"disable unknown array", [&] { glDisableClientState(GL_TEXTURE_2D); }, GL_INVALID_ENUM},
      {"interleaved format", [&] { glInterleavedArrays(GL_V2F - 1, 0, other); }, GL_INVALID_ENUM},
      {"interleaved stride", [&] { glInterleavedArrays(GL_V3F, -2, other); }, GL_INVALID_VALUE},
      {"draw arrays count", [&] { glDrawArrays(GL_POINTS, 0, -1); }, GL_INVALID_VALUE},
      {"draw arrays mode", [&] { glDrawArrays(GL_POLYGON + 1, 0, 1); }, GL_INVALID_ENUM},
      {"draw elements type", [&] { glDrawElements(GL_POINTS, 1, GL_INT, data); }, GL_INVALID_ENUM},
      {"draw elements mode", [&] { glDrawElements(0x1234, 1, GL_UNSIGNED_INT, data); }, GL_INVALID_ENUM},
      {"draw elements count", [&] { glDrawElements(GL_POINTS, -3, GL_UNSIGNED_INT, data); }, GL_INVALID_VALUE},
      {"pointer query",
       [&] {
         // GL_VERTEX_ARRAY is the name used to enable the array; the name this query takes is
         // GL_VERTEX_ARRAY_POINTER.
         GLvoid* p = nullptr;
         glGetPointerv(GL_VERTEX_ARRAY, &p);
       },
       GL_INVALID_ENUM},
  };
  glVertexPointer(3, GL_FLOAT, 0, data);
  glColorPointer(4, GL_FLOAT, 0, data);
  glNormalPointer(GL_FLOAT, 0, data);
  glTexCoordPointer(2, GL_FLOAT, 0, data);
  glIndexPointer(GL_FLOAT, 0, data);
  glEdgeFlagPointer(0, data);
  // With a valid vertex array enabled, a drawing command that was wrongly accepted would have a
  // vertex to draw, and the empty log below would reveal it.
  glEnableClientState(GL_VERTEX_ARRAY);
  const GLClientArrayState before = gc->clientArrays;
  const uint32_t maskBefore = gc->enabledArrayMask;
  for (const auto& r : rows) {
    processedBuffers().clear();
    r.call();
    EXPECT_EQ(gc->glErrorCode, r.error) << r.what;
    // Without this the first row's error would stay recorded and hide what the later rows report.
    gc->glErrorCode = GL_NO_ERROR;
    EXPECT_EQ(std::memcmp(&before, &gc->clientArrays, sizeof before), 0) << r.what;
    EXPECT_EQ(gc->enabledArrayMask, maskBefore) << r.what;
    EXPECT_FALSE(testFlag(gc, CF_IN_BEGIN)) << r.what;
    // Pushes out anything a refused command left waiting, so the empty log proves that no vertex
    // was stored and not merely that none was processed yet.
    glFlush();
    EXPECT_TRUE(drawnBuffers().empty()) << r.what;
  }
  // Inside a group: drawing and interleaving are refused, the group goes on.
  glBegin(GL_POINTS);
  // This call and the next two have valid arguments, so the open group is the only reason to
  // refuse them. The all-zero data serves the second as index 0.
  glDrawArrays(GL_POINTS, 0, 1);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION);
  gc->glErrorCode = GL_NO_ERROR;
  glDrawElements(GL_POINTS, 1, GL_UNSIGNED_INT, data);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION);
  gc->glErrorCode = GL_NO_ERROR;
  glInterleavedArrays(GL_V2F, 0, other);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION);
  gc->glErrorCode = GL_NO_ERROR;
  EXPECT_EQ(std::memcmp(&before, &gc->clientArrays, sizeof before), 0);
  EXPECT_EQ(gc->enabledArrayMask, maskBefore);
  // The group is still open and holds no vertex, so the refused draws added nothing to it.
  EXPECT_EQ(gc->vertexCount, 0);
  glEnd();
  glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace
}  // namespace oglt
