// Attribute completion and the current values at processing: what a vertex
// was not given it takes from the vertex before it, or from the current value,
// never from an older use of the buffer; what was given after the last vertex
// becomes current.
#include <array>
#include <cmath>

#include "oglnt/zira/pipeline_routines.h"
#include "processed_buffer_log.h"

namespace oglt {
namespace {

using CompletionTest = VertexInputTest;

// Colours are compared in the scale the buffer stores them in, where a component of 1.0 is 256.
// The alpha is 256 too because glColor3f implies an alpha of 1.
constexpr std::array<float, 4> RED = {256, 0, 0, 256};
constexpr std::array<float, 4> GREEN = {0, 256, 0, 256};
constexpr std::array<float, 4> BLUE = {0, 0, 256, 256};

// Reads the context fields directly instead of going through glGetFloatv, so it shows what
// processing left there. Each test here that uses it calls glFlush first.
std::array<float, 4> current(const GLContext* gc) {
  return {gc->currentColor[0], gc->currentColor[1], gc->currentColor[2], gc->currentColor[3]};
}

TEST_F(CompletionTest, AColourGivenMidGroupAppliesFromItsVertexOn) {
  glColor3f(1, 0, 0);
  glFlush();  // red is current
  EXPECT_EQ(current(gc), RED);
  glBegin(GL_POINTS);
  for (int i = 0; i < 9; ++i) {
    // Vertices 0 to 4 are given no colour and must take the current red. Vertex 5 carries the
    // green, and 6 to 8 must take it over from the vertex before them.
    if (i == 5) glColor3f(0, 1, 0);
    glVertex2f(static_cast<float>(i), 0);
  }
  glEnd();
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(drawn[0].colors[i], i < 5 ? RED : GREEN) << "vertex " << i;
  // Comparing with the whole mask demands both bits; a test for nonzero would pass with either one
  // alone.
  EXPECT_EQ(drawn[0].flags & (BUFFER_COLOR_SOME | BUFFER_COLOR_ALL), BUFFER_COLOR_SOME | BUFFER_COLOR_ALL);
  EXPECT_EQ(current(gc), GREEN) << "the last vertex's colour is current";
}

TEST_F(CompletionTest, AColourAfterTheLastVertexBecomesCurrentAndColoursNoVertex) {
  glBegin(GL_TRIANGLES);
  glColor3f(1, 0, 0);
  glVertex2f(0, 0);
  glVertex2f(1, 0);
  glVertex2f(0, 1);
  // All three vertices are already in when blue arrives, so it must reach the current colour
  // without recolouring the last vertex.
  glColor3f(0, 0, 1);
  glEnd();
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  for (const auto& c : drawn[0].colors) EXPECT_EQ(c, RED);
  EXPECT_EQ(current(gc), BLUE);
}

TEST_F(CompletionTest, NoColourGivenLeavesTheCurrentColourToTheStages) {
  glColor3f(0, 1, 0);
  // Flushing here makes green current before the group opens, so the buffer that follows is given
  // no colour of its own.
  glFlush();
  glBegin(GL_POINTS);
  glVertex2f(0, 0);
  glVertex2f(1, 0);
  glEnd();
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NE(drawn[0].flags & BUFFER_COLOR_NONE, 0u);
  EXPECT_EQ(drawn[0].flags & BUFFER_COLOR_ALL, 0u);
  EXPECT_EQ(current(gc), GREEN);
}

TEST_F(CompletionTest, AReusedBufferCompletesFromThisUseOnly) {
  // First use: 110 vertices, each red.
  glBegin(GL_POINTS);
  // This use is longer than the second one so that slots 96 to 99 are left holding red. If
  // completion read old contents, those vertices would come out red instead of blue.
  for (int i = 0; i < 110; ++i) {
    glColor3f(1, 0, 0);
    glVertex2f(static_cast<float>(i), 0);
  }
  glEnd();
  glFlush();
  // Empties the log so that the single buffer expected below is the one from the second use.
  processedBuffers().clear();
  // Second use: 100 vertices, blue given to the first 96 only.
  glBegin(GL_POINTS);
  for (int i = 0; i < 100; ++i) {
    // The last colour given belongs to vertex 95, so 96 to 99 must all be completed from it. As 96
    // is a multiple of 32, they also begin a new 32-bit word of per-vertex bits.
    if (i < 96) glColor3f(0, 0, 1);
    glVertex2f(static_cast<float>(i), 0);
  }
  glEnd();
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  for (int i = 96; i < 100; ++i) EXPECT_EQ(drawn[0].colors[i], BLUE) << "vertex " << i;
}

TEST_F(CompletionTest, TextureCoordinatesAndNormalsWithoutTexturingOrLighting) {
  glBegin(GL_POINTS);
  glTexCoord1f(0.5f);
  glVertex2f(0, 0);
  glTexCoord2f(0.25f, 0.75f);
  glVertex2f(1, 0);
  glEnd();
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].st[0], (std::array<float, 2>{0.5f, 0.0f})) << "glTexCoord1 gives t = 0";
  EXPECT_EQ(drawn[0].st[1], (std::array<float, 2>{0.25f, 0.75f}));
  EXPECT_NE(drawn[0].flags & BUFFER_ST_ALL, 0u);
  EXPECT_NE(drawn[0].flags & BUFFER_RQ_NONE, 0u) << "r and q stay the current ones";
  EXPECT_NE(drawn[0].flags & BUFFER_NORMAL_NONE, 0u) << "lighting is off: no normal is filled in";
  // The current coordinate is the last vertex's, with the r = 0 and q = 1 that glTexCoord2f
  // implies.
  EXPECT_EQ(gc->currentTexCoord[0], 0.25f);
  EXPECT_EQ(gc->currentTexCoord[1], 0.75f);
  EXPECT_EQ(gc->currentTexCoord[2], 0.0f);
  EXPECT_EQ(gc->currentTexCoord[3], 1.0f);
}

TEST_F(CompletionTest, AnEdgeFlagOffRunsUntilTheNextFlagOn) {
  glBegin(GL_POLYGON);
  glVertex2f(0, 0);
  glEdgeFlag(GL_FALSE);
  glVertex2f(1, 0);
  glVertex2f(1, 1);
  glEdgeFlag(GL_TRUE);
  glVertex2f(0, 1);
  glEnd();
  // Taken before the flush, so the last check reads the words of the buffer filled here, whatever
  // inputPointers names afterwards.
  const ULONG* values = gc->inputPointers.edgeFlagValues;
  // The last flag was given just before the fourth vertex, hence index 3; the first was given
  // before the second vertex, hence the 1 expected below.
  EXPECT_EQ(gc->lastEdgeFlagIndex, 3);
  glFlush();
  const auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NE(drawn[0].flags & BUFFER_EDGE_FLAGS, 0u);
  EXPECT_EQ(gc->firstEdgeFlagIndex, 1);
  EXPECT_EQ(gc->currentEdgeFlag, GL_TRUE);
  EXPECT_EQ(gc->lastEdgeFlagIndex, 0) << "processing starts the next buffer's count";
  // The low four bits stand for the four vertices. Vertices 1 and 2 were off in this use, so all
  // ones shows that the words were set back to on.
  EXPECT_EQ(values[0] & 0xF, 0xFu) << "reset for the next use";
}

TEST_F(CompletionTest, EdgeFlagPassPropagatesAGivenZero) {
  // Values start as all ones, meaning on. A flag given off therefore clears its value bit as well
  // as setting its given bit, while vertex 6, given on, needs only the given bit.
  ULONG values[GIVEN_ARRAY_WORDS] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  ULONG given[GIVEN_ARRAY_WORDS] = {};
  // Vertex 2 given off, vertex 6 given on, vertex 40 given off; 45 vertices.
  setGivenBit(given, 2);
  clearGivenBit(values, 2);
  setGivenBit(given, 6);
  setGivenBit(given, 40);
  clearGivenBit(values, 40);
  LONG first = -1;
  // Each given flag must run on to the next: off for 2 to 5, on for 6 to 39, off for 40 to 44. The
  // on run crosses from the first 32-bit word into the second at vertex 32.
  warpfEdgeFlagsProcessing(values, given, &first, 45);
  EXPECT_EQ(first, 2);
  for (int i = 0; i < 45; ++i) {
    const bool off = (i >= 2 && i < 6) || i >= 40;
    EXPECT_EQ(givenBit(values, i), !off) << "vertex " << i;
  }
  EXPECT_TRUE(givenBit(values, 45)) << "nothing past the last vertex";
  // Vertex 44 was never given a flag, so its bit shows that the pass also marks the vertices it
  // fills in, stopping at the count of 45.
  EXPECT_TRUE(givenBit(given, 44));
  EXPECT_FALSE(givenBit(given, 45));
}

// glVertex4: a positive w divides; a w that is not positive keeps the vertex
// as given, marks the buffer, and puts no infinity or NaN into it.
TEST_F(CompletionTest, Vertex4DividesByAPositiveWAndKeepsTheOthers) {
  glBegin(GL_POINTS);
  glVertex4f(2, 4, 6, 2);
  glEnd();
  glFlush();
  auto drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].positions[0], (std::array<float, 4>{1, 2, 3, 1}));
  EXPECT_EQ(drawn[0].flags & BUFFER_W_NOT_POSITIVE, 0u);

  processedBuffers().clear();
  glBegin(GL_POINTS);
  glVertex4f(2, 4, 6, 0);
  // Dividing by -2 would give (-1, -2, -3, 1), and dividing the vertex above by 0 would give
  // infinities; both must be stored untouched.
  glVertex4f(2, 4, 6, -2);
  // An ordinary vertex in the same buffer still gets w = 1, so the mark belongs to the buffer and
  // does not alter its other vertices.
  glVertex3f(1, 1, 1);
  glEnd();
  glFlush();
  drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NE(drawn[0].flags & BUFFER_W_NOT_POSITIVE, 0u);
  EXPECT_EQ(drawn[0].positions[0], (std::array<float, 4>{2, 4, 6, 0}));
  EXPECT_EQ(drawn[0].positions[1], (std::array<float, 4>{2, 4, 6, -2})) << "not the negation's quotient";
  EXPECT_EQ(drawn[0].positions[2], (std::array<float, 4>{1, 1, 1, 1}));
  for (const auto& p : drawn[0].positions)
    for (float v : p) EXPECT_TRUE(std::isfinite(v));

  processedBuffers().clear();
  glBegin(GL_POINTS);
  glVertex2f(0, 0);
  glEnd();
  glFlush();
  drawn = drawnBuffers();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].flags & BUFFER_W_NOT_POSITIVE, 0u) << "the mark goes with its buffer";
}

// No glFlush comes between the setters and the queries, so the queries themselves must answer with
// values that were only just given.
TEST_F(CompletionTest, QueriesAnswerTheCurrentValuesJustGiven) {
  glColor3f(0.2f, 0.4f, 0.6f);
  glNormal3f(0.0f, 1.0f, 0.0f);
  glTexCoord4f(0.5f, 0.25f, 0.125f, 2.0f);
  glEdgeFlag(GL_FALSE);
  GLfloat c[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_FLOAT_EQ(c[0], 0.2f);
  EXPECT_FLOAT_EQ(c[1], 0.4f);
  EXPECT_FLOAT_EQ(c[2], 0.6f);
  EXPECT_FLOAT_EQ(c[3], 1.0f);
  GLfloat n[3] = {};
  glGetFloatv(GL_CURRENT_NORMAL, n);
  EXPECT_EQ(n[1], 1.0f);
  GLfloat t[4] = {};
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, t);
  EXPECT_EQ(t[0], 0.5f);
  EXPECT_EQ(t[3], 2.0f);
  // Starts as the opposite of the expected answer, so the check fails if the query writes nothing.
  GLboolean e = GL_TRUE;
  glGetBooleanv(GL_EDGE_FLAG, &e);
  EXPECT_EQ(e, GL_FALSE);
  glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
  GLint i[4] = {};
  glGetIntegerv(GL_CURRENT_COLOR, i);
  // Integer queries map 1.0 to 2147483647, so 0.5 gives 1073741823.5, which is rounded up here.
  EXPECT_EQ(i[0], 1073741824) << "half of the largest integer";
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

}  // namespace
}  // namespace oglt
