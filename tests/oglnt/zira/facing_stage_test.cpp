// The facing stage: every polygon mode's facets judged in both windings and
// culled by each cull face mode, the marks on the carrying vertices, the
// skipped vertices and the status bits; a culled triangle in the middle of a
// visible strip; zero-area facets; the run list the marks give.
#include "oglnt/zira/facing_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GL/gl.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/transform_engine.h"
#include "tests/support/stage_fixture.h"

namespace {

using stagetest::StageFixture;

// A point of the scene with y up, as the application draws it.
struct P {
  float x, y;
};

struct Facing : StageFixture {
  // Window coordinates: y grows downwards.
  void add(P p) {
    const int i = vertex(0, 0, 0);
    pipe->windowPlanes[0][i] = 10 + 10 * p.x;
    pipe->windowPlanes[1][i] = 50 - 10 * p.y;
  }
  void run(ULONG mode, GLenum frontFace, bool cull, GLenum cullFace) {
    pipe->primitiveMode = mode;
    group(0, count);
    if (frontFace == GL_CW) pipe->pipeFlags[2] |= PIPE2_FRONT_FACE_CW;
    if (cull) pipe->pipeFlags[0] |= PIPE0_CULL_FACE;
    pipe->cullFaceMode = cullFace;
    warpfCalculateFacetDirections(pipe.get());
  }
};

// Every facet of these groups winds counter-clockwise as drawn (y up).
struct ModeCase {
  const char* shows;
  ULONG mode;
  std::vector<P> points;
  std::vector<int> carriers;  // the vertices that carry the facets' results
};

const ModeCase kModes[] = {
    {"separate triangles", GL_TRIANGLES, {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {3, 0}, {2, 1}}, {0, 1, 2, 3, 4, 5}},
    {"triangle strip", GL_TRIANGLE_STRIP, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}, {2, 3, 4}},
    {"triangle fan", GL_TRIANGLE_FAN, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}}, {2, 3, 4}},
    {"quads", GL_QUADS, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {3, 0}, {3, 1}, {2, 1}}, {2, 3, 6, 7}},
    {"quad strip", GL_QUAD_STRIP, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}, {2, 3, 4, 5}},
    {"polygon", GL_POLYGON, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}}, {2, 3, 4}},
};

struct CullCase {
  const char* shows;
  GLenum frontFace;
  bool cull;
  GLenum cullFace;
  bool back;    // the facets face back
  bool culled;  // and culling removes them
};

const CullCase kCulls[] = {
    {"counter-clockwise front, no culling", GL_CCW, false, GL_BACK, false, false},
    {"clockwise front, no culling", GL_CW, false, GL_BACK, true, false},
    {"counter-clockwise front, back culled", GL_CCW, true, GL_BACK, false, false},
    {"clockwise front, back culled", GL_CW, true, GL_BACK, true, true},
    {"counter-clockwise front, front culled", GL_CCW, true, GL_FRONT, false, true},
    {"clockwise front, front culled", GL_CW, true, GL_FRONT, true, false},
    {"counter-clockwise front, both culled", GL_CCW, true, GL_FRONT_AND_BACK, false, true},
    {"clockwise front, both culled", GL_CW, true, GL_FRONT_AND_BACK, true, true},
};

TEST(FacingStage, EveryModesFacetsInBothWindingsUnderEachCullMode) {
  for (const ModeCase& m : kModes) {
    for (const CullCase& c : kCulls) {
      SCOPED_TRACE(std::string(m.shows) + ", " + c.shows);
      Facing t;
      for (P p : m.points) t.add(p);
      t.run(m.mode, c.frontFace, c.cull, c.cullFace);
      const int n = static_cast<int>(m.points.size());
      for (int i = 0; i < n; ++i) {
        const bool carrier = std::find(m.carriers.begin(), m.carriers.end(), i) != m.carriers.end();
        EXPECT_EQ((t.flags(i) & VERTEX_BACK_FACING) != 0, carrier && c.back) << "back-facing mark, vertex " << i;
        EXPECT_EQ((t.flags(i) & VERTEX_MARK_SKIP) != 0, c.culled) << "skip mark, vertex " << i;
        // Separate triangles are skipped whole; the others keep the culled
        // facet's mark and trigger 0 on the carrier.
        const bool facetMark = carrier && c.culled && m.mode != GL_TRIANGLES;
        EXPECT_EQ((t.flags(i) & (VERTEX_FACET_CULLED | VERTEX_MARK_NO_TRIGGER)) ==
                      (VERTEX_FACET_CULLED | VERTEX_MARK_NO_TRIGGER),
                  facetMark)
            << "culled-facet mark, vertex " << i;
      }
      EXPECT_EQ((t.pipe->statusWord & STATUS_ALL_CULLED) != 0, c.culled);
      EXPECT_EQ((t.pipe->statusWord & STATUS_CLIP_NEEDED) != 0, c.culled);
      EXPECT_EQ(t.pipe->statusWord & STATUS_MIXED_FACING, 0u);
    }
  }
}

TEST(FacingStage, PointsAndLinesAreNotJudged) {
  for (ULONG mode : {GL_POINTS, GL_LINES, GL_LINE_LOOP, GL_LINE_STRIP}) {
    Facing t;
    t.add({0, 0}), t.add({1, 0}), t.add({0, 1}), t.add({1, 1});
    t.run(mode, GL_CCW, true, GL_FRONT_AND_BACK);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.flags(i) & ~VERTEX_FLAG_GROUP_COUNT, 0u) << mode << " " << i;
    EXPECT_EQ(t.pipe->statusWord, 0u) << mode;
  }
}

// A back-facing triangle in the middle of a front-facing strip: its carrier
// keeps its place with trigger 0, no vertex is skipped, and the run list
// writes the whole strip as one run.
TEST(FacingStage, CulledTriangleInsideAVisibleStripKeepsTheStripWhole) {
  Facing t;
  t.add({0, 0}), t.add({1, 0}), t.add({0, 1}), t.add({-1, 0.5f}), t.add({0, -1});
  t.run(GL_TRIANGLE_STRIP, GL_CCW, true, GL_BACK);
  EXPECT_EQ(t.flags(3) & (VERTEX_BACK_FACING | VERTEX_FACET_CULLED | VERTEX_MARK_NO_TRIGGER),
            VERTEX_BACK_FACING | VERTEX_FACET_CULLED | VERTEX_MARK_NO_TRIGGER);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.flags(i) & VERTEX_MARK_SKIP, 0u) << i;
  EXPECT_EQ(t.flags(2) & VERTEX_FACET_CULLED, 0u);
  EXPECT_EQ(t.flags(4) & VERTEX_FACET_CULLED, 0u);
  EXPECT_EQ(t.pipe->statusWord, STATUS_CLIP_NEEDED | STATUS_MIXED_FACING);
  warpfResetVertexCounters(t.pipe.get());
  EXPECT_EQ(runOutputCount(t.pipe->runList[0]), 5u);
  EXPECT_EQ(t.pipe->runList[0] & RUN_PROCESS_MASK, 5u);
  EXPECT_EQ(t.pipe->runList[5], 0u);
}

// A strip whose first triangle alone is culled: its first vertex is used by
// that triangle only and is skipped; the run starts after it.
TEST(FacingStage, VertexOfCulledTrianglesOnlyIsSkippedAndTheRunListPassesOverIt) {
  Facing t;
  // The first triangle winds clockwise, the next two counter-clockwise.
  t.add({0, 1}), t.add({1, 0}), t.add({0, 0}), t.add({1, 1}), t.add({0, 2});
  t.run(GL_TRIANGLE_STRIP, GL_CCW, true, GL_BACK);
  // Triangle (0, 1, 2) is (0,1) (1,0) (0,0): clockwise, culled.
  EXPECT_NE(t.flags(2) & VERTEX_FACET_CULLED, 0u);
  EXPECT_NE(t.flags(0) & VERTEX_MARK_SKIP, 0u);
  EXPECT_EQ(t.flags(1) & VERTEX_MARK_SKIP, 0u);
  warpfResetVertexCounters(t.pipe.get());
  EXPECT_EQ(runSkipCount(t.pipe->runList[0]), 1u);
  EXPECT_EQ(runOutputCount(t.pipe->runList[1]), 4u);
  EXPECT_EQ(t.pipe->runList[1] & RUN_PROCESS_MASK, 4u);
}

// The run list of marks set by hand: vertices 0-1 output, 2 routed to the
// clipper, 3-5 output, 6-7 skipped, 8 routed, 9-10 output, 11 skipped. Worked
// out by hand: output runs 0 (2), 3 (3) and 9 (2); skip runs 6 (2) and 11
// (1); the stretches the later stages process, 0-5 and 8-10, counted at
// their first vertices; nothing at the routed vertices or inside runs.
TEST(FacingStage, RunListOfOutputRoutedAndSkippedVertices) {
  Facing t;
  for (int i = 0; i < 12; ++i) t.add({float(i), 0});
  t.pipe->primitiveMode = GL_TRIANGLES;
  t.group(0, 12);
  for (int i : {2, 8}) t.buffer->flagWords[i] |= VERTEX_MARK_CLIP_A;
  for (int i : {6, 7, 11}) t.buffer->flagWords[i] |= VERTEX_MARK_SKIP;
  warpfResetVertexCounters(t.pipe.get());
  const ULONG want[13] = {runWord(6, 2, 0), 0, 0, runWord(0, 3, 0), 0, 0, runWord(0, 0, 2), 0,
                          runWord(3, 0, 0), runWord(0, 2, 0), 0, runWord(0, 0, 1), 0};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(t.pipe->runList[i], want[i]) << i;
}

// Long runs cut where a group starts: groups 0-10 and 11-29 with runs cut by
// group, vertex 17 routed to the clipper, 26 skipped. Worked out by hand:
// output runs 0 (11), 11 (6), 18 (8) and 27 (3); the stretches 0-25 and
// 27-29 counted at their first vertices.
TEST(FacingStage, RunListOfLongRunsCutAtAGroupStart) {
  Facing t;
  for (int i = 0; i < 30; ++i) t.add({float(i), 0});
  t.pipe->primitiveMode = GL_TRIANGLES;
  t.pipe->pipeFlags[0] |= PIPE0_RUNS_BY_GROUP;
  t.group(0, 11);
  t.group(11, 19);
  t.buffer->flagWords[17] |= VERTEX_MARK_CLIP_A;
  t.buffer->flagWords[26] |= VERTEX_MARK_SKIP;
  warpfResetVertexCounters(t.pipe.get());
  ULONG want[31] = {};
  want[0] = runWord(26, 11, 0);
  want[11] = runWord(0, 6, 0);
  want[18] = runWord(0, 8, 0);
  want[26] = runWord(0, 0, 1);
  want[27] = runWord(3, 3, 0);
  for (int i = 0; i < 31; ++i) EXPECT_EQ(t.pipe->runList[i], want[i]) << i;
}

// Zero area: +0 faces back with a counter-clockwise front and -0 faces
// front; with the zero-area setting both face back.
TEST(FacingStage, ZeroAreaFollowsItsSignUnlessTheSettingMakesItBack) {
  struct Row {
    const char* shows;
    P a, b, c;
    bool setting;
    bool culled;
  };
  const Row rows[] = {
      {"positive zero", {0, 0}, {1, -1}, {2, -2}, false, true},
      {"negative zero", {0, 0}, {0, -1}, {0, 1}, false, false},
      {"negative zero with the setting", {0, 0}, {0, -1}, {0, 1}, true, true},
  };
  for (const Row& r : rows) {
    Facing t;
    t.pipe->zeroAreaBackFacing = r.setting ? 1 : 0;
    t.add(r.a), t.add(r.b), t.add(r.c);
    t.run(GL_TRIANGLES, GL_CCW, true, GL_BACK);
    EXPECT_EQ((t.flags(2) & VERTEX_MARK_SKIP) != 0, r.culled) << r.shows;
  }
}

// With two-pass two-sided lighting, separate triangles alternating front and
// back give one output run each, and the usage marks and lighting runs follow
// the facings.
TEST(FacingStage, TwoSidedSeparateTrianglesOfAlternatingFacingsRunOneEach) {
  Facing t;
  t.pipe->pipeFlags[0] |= PIPE0_TWO_SIDED_DIFFERENT;
  t.add({0, 0}), t.add({1, 0}), t.add({0, 1});  // front
  t.add({2, 0}), t.add({2, 1}), t.add({3, 0});  // back
  t.add({4, 0}), t.add({5, 0}), t.add({4, 1});  // front
  t.run(GL_TRIANGLES, GL_CCW, false, GL_BACK);
  EXPECT_EQ(t.pipe->statusWord, STATUS_MIXED_FACING);
  warpfResetVertexCounters(t.pipe.get());
  for (int r = 0; r < 3; ++r) EXPECT_EQ(runOutputCount(t.pipe->runList[3 * r]), 3u) << r;
  EXPECT_EQ(t.pipe->runList[0] & RUN_PROCESS_MASK, 9u);
  for (int i = 0; i < 9; ++i) {
    const bool back = i >= 3 && i < 6;
    EXPECT_EQ((t.flags(i) & VERTEX_USED_BACK) != 0, back) << i;
    EXPECT_EQ((t.flags(i) & VERTEX_USED_FRONT) != 0, !back) << i;
  }
  const ULONG* l = t.pipe->lightingRuns;
  EXPECT_EQ(l[0], 3u | 3u << LIGHT_RUN_BACK_UNUSED_SHIFT);
  EXPECT_EQ(l[3], 3u << LIGHT_RUN_FRONT_UNUSED_SHIFT | 3u << LIGHT_RUN_BACK_USED_SHIFT);
  EXPECT_EQ(l[6], 3u | 3u << LIGHT_RUN_BACK_UNUSED_SHIFT);
}

// A quad whose two triangles face opposite ways goes through the clip engine
// in two-pass two-sided lighting, one triangle per facing.
TEST(FacingStage, TwoSidedQuadWithOpposingTrianglesIsRoutedToTheClipper) {
  Facing t;
  t.pipe->pipeFlags[0] |= PIPE0_TWO_SIDED_DIFFERENT;
  // (P0, P1, P2) counter-clockwise, (P1, P2, P3) clockwise: a folded quad.
  t.add({0, 0}), t.add({1, 0}), t.add({1, 1}), t.add({2, 2});
  t.run(GL_QUADS, GL_CCW, false, GL_BACK);
  EXPECT_EQ(t.flags(2) & VERTEX_BACK_FACING, 0u);
  EXPECT_NE(t.flags(3) & VERTEX_BACK_FACING, 0u);
  warpfResetVertexCounters(t.pipe.get());
  constexpr ULONG routed = VERTEX_MARK_CLIP_COORDS | VERTEX_MARK_CLIP_A;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.flags(i) & routed, routed) << i;
  EXPECT_EQ(t.flags(3) & (routed | VERTEX_MARK_CLIP_LAST), routed | VERTEX_MARK_CLIP_LAST);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.pipe->runList[i] & ~RUN_PROCESS_MASK, 0u) << "clip-routed " << i;
}

// Two-pass two-sided lighting: where the facing changes inside a strip or a
// fan, the first facet of the new facing goes through the clip engine and the
// next run starts after it, so that no run mixes facings.
TEST(FacingStage, TwoSidedStripAndFanRouteTheFacetWhereTheFacingChanges) {
  constexpr ULONG routed = VERTEX_MARK_CLIP_COORDS | VERTEX_MARK_CLIP_A;
  const struct {
    const char* shows;
    ULONG mode;
    std::vector<P> points;
    int own[2];  // the routed facet's first two vertices
  } rows[] = {
      // Triangles (0 1 2) and (1 2 3) face front, (2 3 4) and (3 4 5) back.
      {"strip", GL_TRIANGLE_STRIP, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0.5f}, {1.5f, 0.5f}}, {2, 3}},
      // Triangles (0 1 2) and (0 2 3) face front, (0 3 4) and (0 4 5) back.
      {"fan", GL_TRIANGLE_FAN, {{0, 0}, {2, 0}, {2, 1}, {1, 2}, {2, 3}, {3, 4}}, {0, 3}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.shows);
    Facing t;
    t.pipe->pipeFlags[0] |= PIPE0_TWO_SIDED_DIFFERENT;
    for (P p : r.points) t.add(p);
    t.run(r.mode, GL_CCW, false, GL_BACK);
    for (int i = 2; i < 6; ++i) EXPECT_EQ((t.flags(i) & VERTEX_BACK_FACING) != 0, i >= 4) << "facing of " << i;
    warpfResetVertexCounters(t.pipe.get());
    for (int i : r.own) EXPECT_EQ(t.flags(i) & routed, routed) << i;
    EXPECT_EQ(t.flags(4) & (routed | VERTEX_MARK_CLIP_LAST), routed | VERTEX_MARK_CLIP_LAST);
    EXPECT_EQ(runOutputCount(t.pipe->runList[0]), 4u);
    EXPECT_EQ(t.pipe->runList[4] & ~RUN_PROCESS_MASK, 0u) << "the routed facet";
    EXPECT_EQ(runOutputCount(t.pipe->runList[5]), 1u) << "the run after it, of the new facing";
    EXPECT_EQ(t.pipe->runList[0] & RUN_PROCESS_MASK, 6u);
  }
}

}  // namespace
