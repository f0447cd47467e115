// glBegin/glEnd and buffer cutting seen from the buffers handed over for
// processing: groups of one mode share a buffer, incomplete primitives are
// trimmed, line loops closed, long groups cut at primitive boundaries with the
// vertices the next primitive needs carried over, and the commands not
// allowed inside a group refused.
#include <array>
#include <tuple>
#include <vector>

#include "oglnt/context_flags.h"
#include "processed_buffer_log.h"

namespace oglt {
namespace {

using BeginEndTest = VertexInputTest;

// A group of n vertices at x = first, first + 1, ...
void group(GLenum mode, int n, int first = 0) {
  glBegin(mode);
  for (int i = 0; i < n; ++i) glVertex2f(static_cast<float>(first + i), 0.0f);
  glEnd();
}

std::vector<float> xs(const ProcessedBuffer& b) {
  std::vector<float> x;
  for (const auto& p : b.positions) x.push_back(p[0]);
  return x;
}

std::vector<float> range(int first, int count) {
  std::vector<float> x;
  for (int i = 0; i < count; ++i) x.push_back(static_cast<float>(first + i));
  return x;
}

TEST_F(BeginEndTest, GroupsOfOneModeShareABufferUntilTheDrain) {
  group(GL_TRIANGLES, 3);
  group(GL_TRIANGLES, 3, 3);
  EXPECT_TRUE(drawnBuffers().empty()) << "nothing is processed before it must be";
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].mode, static_cast<ULONG>(GL_TRIANGLES));
  EXPECT_EQ(drawn[0].groups, (std::vector<ULONG>{3, 3}));
  EXPECT_EQ(xs(drawn[0]), range(0, 6));
  EXPECT_EQ(gc->vertexCount, 0);
}

TEST_F(BeginEndTest, AnotherModeDrainsTheWaitingGroupsFirst) {
  group(GL_TRIANGLES, 3);
  glBegin(GL_LINES);
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u) << "the triangles went before the first line vertex";
  EXPECT_EQ(drawn[0].mode, static_cast<ULONG>(GL_TRIANGLES));
  EXPECT_EQ(gc->bufferMode, static_cast<ULONG>(GL_LINES));
  EXPECT_EQ(validations().back(), static_cast<ULONG>(GL_LINES)) << "validated for the new mode";
  glEnd();
}

// One group of each mode, drawn alone and drained: what reaches processing.
struct TrimCase {
  const char* what;
  GLenum mode;
  int given;
  std::vector<float> kept;
};

TEST_F(BeginEndTest, IncompletePrimitivesAreTrimmedAndLineLoopsClosed) {
  const TrimCase cases[] = {
      {"one point", GL_POINTS, 1, {0}},
      {"three line vertices lose the odd one", GL_LINES, 3, {0, 1}},
      {"one line vertex draws nothing", GL_LINES, 1, {}},
      {"a one-vertex strip draws nothing", GL_LINE_STRIP, 1, {}},
      {"a two-vertex strip", GL_LINE_STRIP, 2, {0, 1}},
      {"a loop ends with its first vertex", GL_LINE_LOOP, 3, {0, 1, 2, 0}},
      {"a two-vertex loop", GL_LINE_LOOP, 2, {0, 1, 0}},
      {"a one-vertex loop draws nothing", GL_LINE_LOOP, 1, {}},
      {"five triangle vertices keep three", GL_TRIANGLES, 5, {0, 1, 2}},
      {"a two-vertex triangle strip", GL_TRIANGLE_STRIP, 2, {}},
      {"a four-vertex triangle strip", GL_TRIANGLE_STRIP, 4, {0, 1, 2, 3}},
      {"a two-vertex fan", GL_TRIANGLE_FAN, 2, {}},
      {"seven quad vertices keep four", GL_QUADS, 7, {0, 1, 2, 3}},
      {"a three-vertex quad strip", GL_QUAD_STRIP, 3, {}},
      {"a five-vertex quad strip keeps four", GL_QUAD_STRIP, 5, {0, 1, 2, 3}},
      {"a six-vertex quad strip", GL_QUAD_STRIP, 6, {0, 1, 2, 3, 4, 5}},
      {"a two-vertex polygon", GL_POLYGON, 2, {}},
      {"a five-vertex polygon", GL_POLYGON, 5, {0, 1, 2, 3, 4}},
  };
  for (const TrimCase& c : cases) {
    processedBuffers().clear();
    group(c.mode, c.given);
    glFlush();
    const auto drawn = drawnBuffers();
    if (c.kept.empty()) {
      EXPECT_TRUE(drawn.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(drawn.size(), 1u) << c.what;
    EXPECT_EQ(xs(drawn[0]), c.kept) << c.what;
    EXPECT_EQ(drawn[0].groups, std::vector<ULONG>{static_cast<ULONG>(c.kept.size())}) << c.what;
  }
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

TEST_F(BeginEndTest, OnlyTheLastGroupOfABufferIsTrimmedByTheDrain) {
  group(GL_LINES, 3);
  EXPECT_EQ(gc->vertexCount, 3) << "glEnd keeps an odd line group";
  group(GL_LINES, 2, 3);
  glFlush();
  auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(xs(drawn[0]), range(0, 5)) << "the last group is complete";
  EXPECT_EQ(drawn[0].groups, (std::vector<ULONG>{3, 2}));

  processedBuffers().clear();
  group(GL_LINES, 2);
  group(GL_LINES, 3, 2);
  glFlush();
  drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(xs(drawn[0]), range(0, 4));
  EXPECT_EQ(drawn[0].groups, (std::vector<ULONG>{2, 2}));
}

TEST_F(BeginEndTest, BeginProcessesTheWaitingVerticesAboveTheFlushLimit) {
  group(GL_POINTS, 106);
  glBegin(GL_POINTS);
  EXPECT_TRUE(drawnBuffers().empty()) << "106 waiting vertices stay";
  glEnd();
  glFlush();
  processedBuffers().clear();
  group(GL_POINTS, 107);
  glBegin(GL_POINTS);
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u) << "107 waiting vertices go first";
  EXPECT_EQ(drawn[0].positions.size(), 107u);
  glEnd();
}

TEST_F(BeginEndTest, ADeferredEnableThatChangesDrainsAndTakesEffectAtValidation) {
  const uint32_t bit = CF_TEXTURING_ACTIVE.bit;
  group(GL_POINTS, 3);
  // Pending but equal to the current value: nothing to drain for.
  gc->pendingEnableValue = gc->contextFlags[CONTEXT_FLAG_WORD_3] & bit;
  gc->pendingEnableMask = bit;
  gc->pendingEnableChangeBits = CHANGE_TEXTURE_ENABLE;
  glBegin(GL_POINTS);
  EXPECT_TRUE(drawnBuffers().empty());
  glEnd();
  // Pending and different: the waiting points go first, then word 3 takes it.
  gc->pendingEnableValue = (gc->contextFlags[CONTEXT_FLAG_WORD_3] & bit) ^ bit;
  const uint32_t expected = gc->pendingEnableValue;
  validations().clear();
  glBegin(GL_POINTS);
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].positions.size(), 3u);
  EXPECT_EQ(gc->contextFlags[CONTEXT_FLAG_WORD_3] & bit, expected);
  EXPECT_EQ(gc->pendingEnableMask, 0u);
  EXPECT_EQ(validations().size(), 1u) << "the change bits it brings ask for a validation";
  glEnd();
  gc->contextFlags[CONTEXT_FLAG_WORD_3] &= ~bit;
}

TEST_F(BeginEndTest, ALongTriangleStripIsCutAtAnEvenCountAndCarriesItsLastTwoVertices) {
  group(GL_TRIANGLE_STRIP, 200);
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(xs(drawn[0]), range(0, 116)) << "the 115th vertex finds an odd count, the 116th an even one";
  EXPECT_FALSE(drawn[0].continued);
  EXPECT_EQ(xs(drawn[1]), range(114, 86));
  EXPECT_TRUE(drawn[1].continued);
  EXPECT_EQ(drawn[1].groups, std::vector<ULONG>{86});
}

TEST_F(BeginEndTest, ALongFanCarriesItsCentreAndItsLastVertex) {
  group(GL_TRIANGLE_FAN, 200);
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(xs(drawn[0]), range(0, 116));
  std::vector<float> second = {0};
  for (float x : range(115, 85)) second.push_back(x);
  EXPECT_EQ(xs(drawn[1]), second);
}

TEST_F(BeginEndTest, ALongLineLoopIsCutAndClosedWithItsFirstVertex) {
  group(GL_LINE_LOOP, 300);
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(xs(drawn[0]), range(0, 115));
  EXPECT_EQ(xs(drawn[1]), range(114, 115)) << "each buffer starts with the previous one's last vertex";
  std::vector<float> last = range(228, 72);
  last.push_back(0);
  EXPECT_EQ(xs(drawn[2]), last) << "the loop's first vertex closes it";
  EXPECT_FALSE(testFlag(gc, ContextFlag{CONTEXT_FLAG_WORD_2, 0x80000000})) << "the saved start is spent";
}

// The triangles of the strips in the processed buffers, each as the x of its
// three vertices in drawing order (odd triangles of a group swap their first
// two) with the colour of each vertex.
using Triangle = std::tuple<float, float, float, float, float, float>;
std::vector<Triangle> stripTriangles() {
  std::vector<Triangle> t;
  for (const ProcessedBuffer& b : drawnBuffers()) {
    size_t at = 0;
    for (ULONG length : b.groups) {
      for (size_t k = 0; k + 2 < length; ++k) {
        size_t a = at + k, c = at + k + 1, e = at + k + 2;
        if (k % 2 == 1) std::swap(a, c);
        t.emplace_back(b.positions[a][0], b.positions[c][0], b.positions[e][0], b.colors[a][0], b.colors[c][0],
                       b.colors[e][0]);
      }
      at += length;
    }
  }
  return t;
}

TEST_F(BeginEndTest, AStripOfSeveralHundredVerticesGivesTheTrianglesOfTheSameStripDrawnInPieces) {
  constexpr int N = 300;
  auto vertex = [](int i) {
    glColor3f(static_cast<float>(i % 7) / 8.0f, 0.0f, 0.0f);
    glVertex2f(static_cast<float>(i), static_cast<float>(i % 2));
  };
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < N; ++i) vertex(i);
  glEnd();
  glFlush();
  const std::vector<Triangle> whole = stripTriangles();
  ASSERT_GE(drawnBuffers().size(), 3u) << "the strip needs several buffers";

  processedBuffers().clear();
  // Pieces of ten vertices, each starting two before the previous one ended
  // and at an even vertex, so every triangle keeps its orientation.
  for (int first = 0; first + 2 < N; first += 8) {
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = first; i < first + 10 && i < N; ++i) vertex(i);
    glEnd();
  }
  glFlush();
  const std::vector<Triangle> pieces = stripTriangles();
  EXPECT_EQ(whole.size(), static_cast<size_t>(N - 2));
  EXPECT_EQ(whole, pieces);
}

// Colours given to most vertices only: a vertex without its own colour takes
// its predecessor's, in one long strip as in pieces, also when it is carried
// over a cut without its predecessor.
TEST_F(BeginEndTest, CarriedVerticesKeepTheColourTheyWereCompletedWith) {
  constexpr int N = 300;
  auto vertex = [](int i) {
    if (i % 4 != 2) glColor3f(static_cast<float>(i % 5) / 8.0f, 0.0f, 0.0f);
    glVertex2f(static_cast<float>(i), static_cast<float>(i % 2));
  };
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < N; ++i) vertex(i);
  glEnd();
  glFlush();
  const std::vector<Triangle> whole = stripTriangles();
  processedBuffers().clear();
  for (int first = 0; first + 2 < N; first += 8) {
    glBegin(GL_TRIANGLE_STRIP);
    if (first % 4 == 2) glColor3f(static_cast<float>((first - 1) % 5) / 8.0f, 0.0f, 0.0f);
    for (int i = first; i < first + 10 && i < N; ++i) vertex(i);
    glEnd();
  }
  glFlush();
  EXPECT_EQ(whole, stripTriangles());
}

TEST_F(BeginEndTest, AFanCarriesItsCentreWithTheColourItWasDrawnWith) {
  glColor3f(1, 0, 0);
  glFlush();  // red is current; the centre gives no colour of its own
  glBegin(GL_TRIANGLE_FAN);
  glVertex2f(0, 0);
  for (int i = 1; i < 200; ++i) {
    glColor3f(0, static_cast<float>(i % 3) / 4.0f, 1);
    glVertex2f(static_cast<float>(i), 1);
  }
  glEnd();
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[1].colors[0], (std::array<float, 4>{256, 0, 0, 256})) << "the centre stays red";
}

TEST_F(BeginEndTest, ARunOfQuadsLongerThanABufferLosesNoQuad) {
  group(GL_QUADS, 400);
  glFlush();
  size_t total = 0;
  std::vector<float> all;
  for (const ProcessedBuffer& b : drawnBuffers()) {
    EXPECT_EQ(b.positions.size() % 4, 0u) << "buffers are cut between quads";
    EXPECT_LE(b.positions.size(), 118u);
    total += b.positions.size();
    for (float x : xs(b)) all.push_back(x);
  }
  EXPECT_EQ(total, 400u);
  EXPECT_EQ(all, range(0, 400));
}

// A colour given after a line loop's last vertex waits in the slot that the
// closing copy of the first vertex takes: it must survive the copy and become
// the current colour, as after any other group. Short loops are closed by a
// copy, long ones by the start saved at their first cut.
TEST_F(BeginEndTest, AColourAfterALineLoopsLastVertexOutlivesTheClosingVertex) {
  for (int n : {3, 300}) {
    processedBuffers().clear();
    glBegin(GL_LINE_LOOP);
    glColor3f(1, 0, 0);
    for (int i = 0; i < n; ++i) glVertex2f(static_cast<float>(i), 0.0f);
    glColor3f(0, 0.5f, 0);
    glEnd();
    glFlush();
    const auto drawn = drawnBuffers();
    ASSERT_FALSE(drawn.empty());
    const ProcessedBuffer& last = drawn.back();
    EXPECT_EQ(last.positions.back()[0], 0.0f) << n << " vertices: the loop is closed by its first vertex";
    EXPECT_EQ(last.colors.back(), (std::array<float, 4>{256, 0, 0, 256}))
        << n << " vertices: the closing vertex has the first vertex's colour";
    EXPECT_EQ(gc->currentColor[0], 0.0f) << n << " vertices";
    EXPECT_EQ(gc->currentColor[1], 128.0f) << n << " vertices: the colour given after the loop is current";
  }
}

// glEdgeFlag(GL_FALSE) holds until the next glEdgeFlag, across buffers: a
// buffer whose first flag comes at its third vertex starts with the flag off.
TEST_F(BeginEndTest, VerticesBeforeABuffersFirstEdgeFlagHaveTheFlagCurrentBeforeIt) {
  glBegin(GL_POLYGON);
  glEdgeFlag(GL_FALSE);
  glVertex2f(0, 0), glVertex2f(1, 0), glVertex2f(1, 1);
  glEnd();
  glFlush();
  processedBuffers().clear();
  glBegin(GL_POLYGON);
  glVertex2f(0, 0), glVertex2f(1, 0);
  glEdgeFlag(GL_TRUE);
  glVertex2f(1, 1), glVertex2f(0, 1);
  glEnd();
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].edgeFlags, (std::vector<bool>{false, false, true, true}));
  EXPECT_NE(gc->currentEdgeFlag, 0);
  // And with the flag on before the buffer, the first vertices keep it.
  processedBuffers().clear();
  glBegin(GL_POLYGON);
  glVertex2f(0, 0), glVertex2f(1, 0);
  glEdgeFlag(GL_FALSE);
  glVertex2f(1, 1), glVertex2f(0, 1);
  glEnd();
  glFlush();
  ASSERT_EQ(drawnBuffers().size(), 1u);
  EXPECT_EQ(drawnBuffers()[0].edgeFlags, (std::vector<bool>{true, true, false, false}));
  glEdgeFlag(GL_TRUE);
}

// The first vertex saved at a line loop's cut belongs to that loop, and must
// not be left to close the next loop. Vertices given outside glBegin/glEnd
// after a drain, which once asked for a cut in line-loop mode at once (two
// of them saved a start, one more left a cut awaited), are taken back: they
// save no start and leave no cut awaited.
TEST_F(BeginEndTest, VerticesOutsideAGroupLeaveNoSavedStartBehind) {
  const ContextFlag loopStartSaved{CONTEXT_FLAG_WORD_2, 0x80000000};
  group(GL_LINE_LOOP, 3);
  glFlush();
  glVertex2f(50, 0), glVertex2f(51, 0);
  EXPECT_FALSE(testFlag(gc, loopStartSaved));
  glFlush();
  glVertex2f(60, 0);
  EXPECT_EQ(gc->bufferState & CUT_AWAITED, 0u);
  EXPECT_EQ(gc->vertexCount, 0);
  group(GL_LINE_LOOP, 3, 10);
  EXPECT_FALSE(testFlag(gc, loopStartSaved));
  glFlush();
  processedBuffers().clear();
  group(GL_LINE_LOOP, 3);
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(xs(drawn[0]), (std::vector<float>{0, 1, 2, 0})) << "the next loop is closed by its own first vertex";
}

TEST_F(BeginEndTest, BeginAndEndErrorsChangeNothing) {
  glBegin(0x1234);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_ENUM);
  EXPECT_FALSE(testFlag(gc, CF_IN_BEGIN));
  gc->glErrorCode = GL_NO_ERROR;
  glEnd();
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION) << "glEnd without glBegin";
  gc->glErrorCode = GL_NO_ERROR;

  glBegin(GL_TRIANGLES);
  glVertex2f(0, 0);
  glVertex2f(1, 0);
  processedBuffers().clear();
  const LONG count = gc->vertexCount;
  glBegin(GL_LINES);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION) << "glBegin inside a group";
  EXPECT_EQ(gc->bufferMode, static_cast<ULONG>(GL_TRIANGLES));
  gc->glErrorCode = GL_NO_ERROR;
  glFlush();
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION) << "glFlush inside a group";
  gc->glErrorCode = GL_NO_ERROR;
  GLint viewport[4] = {-5, -5, -5, -5};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION) << "a query inside a group";
  EXPECT_EQ(viewport[0], -5);
  gc->glErrorCode = GL_NO_ERROR;
  EXPECT_TRUE(processedBuffers().empty()) << "nothing was processed";
  EXPECT_EQ(gc->vertexCount, count);
  EXPECT_TRUE(testFlag(gc, CF_IN_BEGIN));
  glVertex2f(2, 0);
  glEnd();
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(xs(drawn[0]), range(0, 3)) << "the group went on as if the refused commands were not given";
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

TEST_F(BeginEndTest, TheFirstErrorStays) {
  glBegin(0x1234);
  glEnd();
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_ENUM);
  gc->glErrorCode = GL_NO_ERROR;
}

}  // namespace
}  // namespace oglt
