// The stage supervisor: the stages over one buffer with one pipe state, in
// their fixed order, each behind the flag test that decides whether it runs.
#include <cstring>

#include "oglnt/zira/clipping_stage.h"
#include "oglnt/zira/facing_stage.h"
#include "oglnt/zira/feedback_output.h"
#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/selection_output.h"
#include "oglnt/zira/stage_slots.h"
#include "oglnt/zira/transform_engine.h"
#include "oglnt/zira/vertex_input_buffer.h"

// The stages built into the library fill their slots here; the others stay
// empty until their parts are built.
PipelineStageSlots gPipelineStageSlots{
    .clipPlaneEngine = &warpfClipPlaneEngine,
    .setClipVerts = &warpfSetClipVerts,
    .convertNormalsToFrontFace = &warpfConvertNormalsToFrontFace,
    .calculateFacetDirections = &warpfCalculateFacetDirections,
    .resetVertexCounters = &warpfResetVertexCounters,
    .lightsEngine = &warpfLightsEngine,
    .textureEngine = nullptr,
    .fogEngine = nullptr,
    .clipEngine = &warpfClipEngine,
    .lineStippleWriter = nullptr,
    .selectHit = &warpfSelectHit,
    .processFeedback = &warpfProcessFeedback,
    .polygonDrawers = {},
    .outputToSelectionBuffer = &warpfOutputToSelectionBuffer,
    .outputToFeedbackBuffer = &warpfOutputToFeedbackBuffer,
    .outputLineStippleClip = nullptr,
    .setPrimitiveTrigger = nullptr,
    .calcPolyOffset = nullptr,
};

namespace {

constexpr ULONG PIPE0_NODES_NEEDED = PIPE0_POLYGON_MODE_NOT_FILL | PIPE0_LINE_STIPPLE_ACTIVE;  // 0x100400
constexpr ULONG PIPE0_FACETS_NEEDED = PIPE0_TWO_SIDED_DIFFERENT | PIPE0_FACING_NEEDED;         // 0x10010000
constexpr ULONG PIPE0_COUNTERS_RESET = PIPE0_TWO_SIDED_DIFFERENT | PIPE0_RESET_COUNTERS;       // 0x10004000

inline ULONG groupLength(const ULONG* flags, LONG i) { return flags[i] & VERTEX_FLAG_GROUP_COUNT; }

// The colours the two faces' materials light with, compared bit for bit:
// red, green and blue of ambient, diffuse, specular and emission, and the
// diffuse alpha.
bool materialsDiffer(const PipeMaterialRecord& a, const PipeMaterialRecord& b) {
  const float* colors[2][4] = {{a.ambient, a.diffuse, a.specular, a.emission},
                               {b.ambient, b.diffuse, b.specular, b.emission}};
  for (int c = 0; c < 4; ++c)
    if (std::memcmp(colors[0][c], colors[1][c], 3 * sizeof(float)) != 0) return true;
  return std::memcmp(&a.diffuse[3], &b.diffuse[3], sizeof(float)) != 0;
}

}  // namespace

void warpfInitBufferProcessing(PipeState* pipe) {
  const ULONG count = pipe->vertexCount;
  pipe->runList[0] = runWord(count, count, 0);
  pipe->runList[count] = 0;
  pipe->statusWord = 0;
  ULONG* f = pipe->pipeFlags;
  const ULONG* flags = pipe->inputPointers.flagWords;
  if (((f[1] & PIPE1_VERTEX_NODES) || (f[0] & (PIPE0_NODES_NEEDED | PIPE0_POLYGON_OFFSET))) && count != 0) {
    VertexNode* head = pipe->ringHeads[pipe->primitiveMode];
    LONG g = 0;
    while (g < static_cast<LONG>(count)) {
      const LONG length = static_cast<LONG>(groupLength(flags, g));
      if (length == 0) break;
      VertexNode* node = head;
      for (LONG i = g; i < g + length && i < static_cast<LONG>(count); ++i) {
        pipe->vertexNodes[i] = node;
        node = node->next;
      }
      g += length;
    }
  }
  if (f[0] & PIPE0_TWO_SIDED) {
    const bool oneFaceTracksColors = (f[0] & PIPE0_COLOR_MATERIAL) && !(f[1] & PIPE1_COLOR_MATERIAL_BOTH) &&
                                     !(pipe->bufferFlags & BUFFER_COLOR_NONE);
    const bool different = (pipe->bufferFlags & BUFFER_MATERIALS) || oneFaceTracksColors ||
                           materialsDiffer(pipe->frontMaterial, pipe->backMaterial);
    if (different) {
      f[0] = (f[0] | PIPE0_TWO_SIDED_DIFFERENT) & ~PIPE0_TWO_SIDED_EQUAL;
    } else {
      f[0] = (f[0] | PIPE0_TWO_SIDED_EQUAL) & ~PIPE0_TWO_SIDED_DIFFERENT;
    }
  } else {
    f[0] &= ~(PIPE0_TWO_SIDED_DIFFERENT | PIPE0_TWO_SIDED_EQUAL);
  }
  // The colour-material pointers are the lighting stage's: it aims them and
  // writes the current colour through them when it runs.
}

void warpfCoreSupervisor(PipeState* pipe) {
  const PipelineStageSlots& s = gPipelineStageSlots;
  const ULONG* f = pipe->pipeFlags;
  warpfInitBufferProcessing(pipe);
  pipe->andOutcode = AND_OUTCODE_START;
  warpfXformEngine(pipe);
  if (pipe->clipPlaneCount != 0 && s.clipPlaneEngine != nullptr) s.clipPlaneEngine(pipe);
  // Every vertex lies outside one plane: nothing of the buffer can be seen.
  if (pipe->andOutcode != 0 && pipe->andOutcode != AND_OUTCODE_START) return;
  if ((pipe->statusWord & STATUS_CLIP_NEEDED) && s.setClipVerts != nullptr) s.setClipVerts(pipe);
  if ((f[0] & PIPE0_TWO_SIDED_EQUAL) && s.convertNormalsToFrontFace != nullptr) s.convertNormalsToFrontFace(pipe);
  if ((f[0] & PIPE0_FACETS_NEEDED) && s.calculateFacetDirections != nullptr) s.calculateFacetDirections(pipe);
  if (pipe->statusWord & STATUS_ALL_CULLED) return;
  if (((pipe->statusWord & STATUS_CLIP_NEEDED) || (f[0] & PIPE0_COUNTERS_RESET)) && s.resetVertexCounters != nullptr)
    s.resetVertexCounters(pipe);
  if ((f[0] & PIPE0_LIGHTING) && s.lightsEngine != nullptr) s.lightsEngine(pipe);
  if ((f[3] & PIPE3_TEXTURING_ACTIVE) && s.textureEngine != nullptr) s.textureEngine(pipe);
  if ((f[0] & PIPE0_FOG) && s.fogEngine != nullptr) s.fogEngine(pipe);
  warpfOutputEngine(pipe);
}
