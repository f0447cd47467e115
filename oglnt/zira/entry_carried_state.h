// What a buffer's stages read that buffer processing (not validation) writes
// into the queueing thread's pipe state: the per-buffer words beyond the
// attribute values. A work-list entry carries them from the pipe state of the
// thread that queued the buffer to the pipe state of the thread that runs it,
// so that no entry reads another buffer's words.
//
// A stage that takes a further per-buffer word from buffer processing adds it
// here and to the two copies below; nothing else changes.
#pragma once
#include <cstring>

#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/line_stipple.h"
#include "oglnt/zira/pipe_state.h"

struct EntryCarriedState {
  // The material run words and where the lighting stage starts reading the
  // buffer's material records (its own buffer's areas).
  ULONG materialRuns[VERTEX_BUFFER_CAPACITY + 1];
  MaterialChangeRecord* frontMaterialStream;
  MaterialChangeRecord* backMaterialStream;
  // The edge-flag words of the buffer.
  ULONG currentEdgeFlag;
  ULONG lastEdgeFlagIndex;
  ULONG firstEdgeFlagIndex;
  // The front and back materials the buffer's first vertex is lit with: the
  // queueing thread's material copies, which the buffers before this one
  // have already brought up to date (a buffer with material changes takes
  // the rest from its own records).
  MaterialChangeRecord startMaterials[2];
  // Where the entry's last line left the line stipple, written by the
  // thread that ran it: the start of a buffer that goes on with the same
  // stippled line group. Not valid until the entry has run its stages.
  StipplePosition stippleAfter;
};

inline void mtfCarryFromPipe(EntryCarriedState& carried, const PipeState& pipe) {
  std::memcpy(carried.materialRuns, pipe.materialRuns, sizeof carried.materialRuns);
  carried.frontMaterialStream = pipe.frontMaterialStream;
  carried.backMaterialStream = pipe.backMaterialStream;
  carried.currentEdgeFlag = pipe.currentEdgeFlag;
  carried.lastEdgeFlagIndex = pipe.lastEdgeFlagIndex;
  carried.firstEdgeFlagIndex = pipe.firstEdgeFlagIndex;
  warpfTakePipeMaterials(pipe, carried.startMaterials);
  carried.stippleAfter = StipplePosition{};
}

inline void mtfCarryToPipe(PipeState& pipe, const EntryCarriedState& carried) {
  std::memcpy(pipe.materialRuns, carried.materialRuns, sizeof pipe.materialRuns);
  pipe.frontMaterialStream = carried.frontMaterialStream;
  pipe.backMaterialStream = carried.backMaterialStream;
  pipe.currentEdgeFlag = static_cast<UCHAR>(carried.currentEdgeFlag);
  pipe.lastEdgeFlagIndex = carried.lastEdgeFlagIndex;
  pipe.firstEdgeFlagIndex = carried.firstEdgeFlagIndex;
  warpfLoadPipeMaterials(&pipe, carried.startMaterials);
}
