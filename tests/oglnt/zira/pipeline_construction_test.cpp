// Pipeline construction: the vertex-node rings give the vertices of each
// primitive mode the board's register windows and the triggers that draw the
// primitives they complete; the trigger template words and the polygon-mode
// trigger rings; the pointer set of a new context.
#include <vector>

#include "oglnt/thread_records.h"
#include "oglnt/zira/pipeline_routines.h"
#include "processed_buffer_log.h"

namespace oglt {
namespace {

using PipelineConstructionTest = VertexInputTest;

// The two lists run side by side: entry k of each belongs to the same vertex. The test counts by
// windows and indexes triggers with the same k, so both must have the same length.
struct RingCase {
  const char* what;
  GLenum mode;
  std::vector<int> windows;     // window of each successive vertex
  std::vector<ULONG> triggers;  // trigger word each sends
};

TEST_F(PipelineConstructionTest, RingsWalkTheWindowsAndTriggerEachCompletedPrimitive) {
  // For quads, the windows 0, 1, 2, 1 let the fourth vertex replace the second. Vertices 0, 1, 2
  // trigger the first triangle, then vertices 0, 3, 2 the second, each with word 3. The triangles
  // row has a seventh vertex to show that the ring returns to window 0 with no trigger.
  const RingCase cases[] = {
      {"points", GL_POINTS, {0, 0, 0}, {1, 1, 1}},
      {"lines", GL_LINES, {0, 1, 0, 1}, {0, 0x62, 0, 0x62}},
      {"line loop", GL_LINE_LOOP, {0, 1, 0, 1, 0, 1}, {0, 0x62, 0x62, 0x62, 0x62, 0x62}},
      {"line strip", GL_LINE_STRIP, {0, 1, 0, 1, 0}, {0, 0x62, 0x62, 0x62, 0x62}},
      {"triangles", GL_TRIANGLES, {0, 1, 2, 0, 1, 2, 0}, {0, 0, 3, 0, 0, 3, 0}},
      {"strip of five", GL_TRIANGLE_STRIP, {0, 1, 2, 0, 1}, {0, 0, 3, 3, 3}},
      {"long strip", GL_TRIANGLE_STRIP, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}, {0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      {"fan", GL_TRIANGLE_FAN, {0, 1, 2, 1, 2, 1, 2}, {0, 0, 3, 3, 3, 3, 3}},
      {"two quads", GL_QUADS, {0, 1, 2, 1, 0, 1, 2, 1}, {0, 0, 3, 3, 0, 0, 3, 3}},
      {"quad strip",
       GL_QUAD_STRIP,
       {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1},
       {0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      {"polygon", GL_POLYGON, {0, 1, 2, 1, 2, 1}, {0, 0, 3, 3, 3, 3}},
  };
  PipeState* pipe = gc->pipeState;
  ASSERT_NE(pipe, nullptr);
  for (const RingCase& c : cases) {
    // The GL mode value is itself the index of the ring head, from GL_POINTS at 0 to GL_POLYGON at
    // 9.
    const VertexNode* node = pipe->ringHeads[c.mode];
    ASSERT_NE(node, nullptr) << c.what;
    for (size_t k = 0; k < c.windows.size(); ++k) {
      EXPECT_EQ(node->vertexIndex, static_cast<ULONG>(c.windows[k])) << c.what << " vertex " << k;
      // Windows lie 0x40 apart from offset 0x200, so window 2 is at registerBase + 0x280.
      EXPECT_EQ(node->windowAddress, gc->registerBase + 0x200 + 0x40 * c.windows[k]) << c.what << " vertex " << k;
      // The node points at the pipe state's copy of a template word; the
      // words themselves are the context's until validation copies them.
      const ptrdiff_t word = node->trigger - pipe->triggerTemplate;
      // This has to stop the test on failure, because word indexes the context's array on the next
      // line.
      ASSERT_TRUE(word >= 0 && word < TRIGGER_TEMPLATE_COUNT) << c.what;
      EXPECT_EQ(gc->triggerTemplate[word], c.triggers[k]) << c.what << " vertex " << k;
      node = node->next;
    }
  }
}

TEST_F(PipelineConstructionTest, QuadVerticesNameTheVertexWhoseColourAFlatQuadSends) {
  // Kinds 3, 2, 1, 0: each quad vertex lies that many vertices before the
  // quad's last.
  const VertexNode* node = gc->pipeState->ringHeads[GL_QUADS];
  // The second round shows that after the last vertex of a quad, kind 0, the ring starts again at
  // kind 3.
  for (int quad = 0; quad < 2; ++quad)
    for (ULONG kind : {3u, 2u, 1u, 0u}) {
      EXPECT_EQ(nodeKind(node->flags), kind);
      node = node->next;
    }
}

TEST_F(PipelineConstructionTest, TriggerWordsAndPolygonModeRings) {
  // Words 1 to 3 differ only in bits 2 and 3 (1, 1 | 4 = 5, 1 | 8 = 9), and words 4 to 6 follow
  // the same pattern from 0x62.
  const ULONG expected[8] = {0, 1, 5, 9, 0x62, 0x66, 0x6A, 3};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(gc->triggerTemplate[k], expected[k]) << k;
  const ULONG points[3] = {1, 5, 9};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(gc->triggerRings[TRIGGER_RING_POINT][k].orValue, points[k]);
    EXPECT_EQ(gc->triggerRings[TRIGGER_RING_POINT][k].andMask, 0xFFFFFFF0u);
    EXPECT_EQ(gc->triggerRings[TRIGGER_RING_LINE][k].orValue, 0x62u);
    EXPECT_EQ(gc->triggerRings[TRIGGER_RING_FILL][k].orValue, 0u);
    // An all-ones mask with an or value of 0 leaves any word as it is, whereas the point mask
    // clears the low four bits to make room for 1, 5 or 9.
    EXPECT_EQ(gc->triggerRings[TRIGGER_RING_FILL][k].andMask, 0xFFFFFFFFu);
  }
  const TriggerRecord* r = &gc->triggerRings[TRIGGER_RING_POINT][0];
  EXPECT_EQ(r->next->next->next, r) << "a ring of three";
  EXPECT_EQ(r->previous, &gc->triggerRings[TRIGGER_RING_POINT][2]);
}

TEST_F(PipelineConstructionTest, ThePointerSetAimsAtTheThreadsFirstBuffer) {
  ThreadGlobalStorage* storage = DriverMachine::storage();
  ASSERT_NE(storage, nullptr);
  const InputPointerSet& in = gc->inputPointers;
  const auto* first = reinterpret_cast<const char*>(storage->vertexInputBuffers);
  EXPECT_EQ(reinterpret_cast<const char*>(in.flagWords), first);
  EXPECT_EQ(in.capacity, 120u);
  EXPECT_EQ(in.positionPlanes + 3 * 120 + 120, in.normalPlanes) << "four position planes, then the normals";
  // The write position starts at the beginning of the area, so no front material has been recorded
  // yet.
  EXPECT_EQ(in.frontMaterialWrite, in.frontMaterialArea);
  EXPECT_EQ(gc->pipeState->inputPointers.colors, in.colors);
  EXPECT_EQ(gc->currentEdgeFlag, 1);
  EXPECT_EQ(gc->currentColor[0], 256.0f);
  EXPECT_EQ(gc->currentNormal[2], 1.0f);
  EXPECT_EQ(gc->currentTexCoord[3], 1.0f);
}

TEST_F(PipelineConstructionTest, AWorkListEntrysBufferIsReadyForNewData) {
  ThreadGlobalStorage* storage = DriverMachine::storage();
  ASSERT_NE(storage, nullptr);
  ASSERT_GE(storage->capacity, 2);
  // The step is in bytes, hence the char cast: 28036 is the size of one VertexInputBuffer. The
  // capacity check above ensures that a second one exists.
  auto* second = reinterpret_cast<VertexInputBuffer*>(reinterpret_cast<char*>(storage->vertexInputBuffers) + 28036);
  // The pattern is neither 0 nor all ones, so both values expected below can only come from the
  // prepare call.
  for (auto& words : second->given)
    for (ULONG& w : words) w = 0x5A5A5A5A;  // left by an earlier use
  mtfPrepareWorkListEntryForNewData(gc, storage, 1);
  EXPECT_EQ(gc->inputPointers.flagWords, second->flagWords);
  EXPECT_EQ(gc->inputPointers.colors, &second->colors[0].red);
  // Edge flags alone start with their bits set; the other arrays start with nothing given.
  for (int a = 0; a < GIVEN_ARRAY_COUNT; ++a)
    for (int w = 0; w < 4; ++w)
      EXPECT_EQ(second->given[a][w], a == EDGE_FLAG_VALUES ? 0xFFFFFFFFu : 0u) << "array " << a << " word " << w;
  mtfPrepareWorkListEntryForNewData(gc, storage, 0);
  EXPECT_EQ(reinterpret_cast<char*>(gc->inputPointers.flagWords), reinterpret_cast<char*>(storage->vertexInputBuffers));
}

TEST_F(PipelineConstructionTest, AClipPlaneIsKeptInEyeCoordinates) {
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(0, 0, -5);
  // Cleared after the translation, so that the clip plane bit checked below can only come from
  // glClipPlane.
  gc->changeFlags = 0;
  const GLdouble z0[4] = {0, 0, 1, 0};  // z = 0 in object coordinates
  glClipPlane(GL_CLIP_PLANE1, z0);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
  // The object plane moved 5 along -z: z_eye + 5 = 0.
  const float expected[4] = {0, 0, 1, 5};
  for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(gc->userClipPlanes[1].plane[j], expected[j]) << j;
  EXPECT_NE(gc->changeFlags & CHANGE_CLIP_PLANES, 0u);

  // Planes 0 to 5 are accepted here, so 6 is the first index past the end.
  glClipPlane(GL_CLIP_PLANE0 + 6, z0);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_ENUM);
  // GL keeps the first error until it is cleared, so without this reset the next check would still
  // see GL_INVALID_ENUM.
  gc->glErrorCode = GL_NO_ERROR;
  // Its first component is 1 where the stored plane has 0, so an overwrite would show in plane[0].
  const GLdouble other[4] = {1, 0, 0, 0};
  glBegin(GL_POINTS);
  glClipPlane(GL_CLIP_PLANE1, other);
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION);
  glEnd();
  gc->glErrorCode = GL_NO_ERROR;
  EXPECT_FLOAT_EQ(gc->userClipPlanes[1].plane[0], 0.0f) << "the refused plane changed nothing";
}

}  // namespace
}  // namespace oglt
