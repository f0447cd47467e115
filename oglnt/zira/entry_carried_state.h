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
};

inline void mtfCarryFromPipe(EntryCarriedState& carried, const PipeState& pipe) {
  std::memcpy(carried.materialRuns, pipe.materialRuns, sizeof carried.materialRuns);
  carried.frontMaterialStream = pipe.frontMaterialStream;
  carried.backMaterialStream = pipe.backMaterialStream;
  carried.currentEdgeFlag = pipe.currentEdgeFlag;
  carried.lastEdgeFlagIndex = pipe.lastEdgeFlagIndex;
  carried.firstEdgeFlagIndex = pipe.firstEdgeFlagIndex;
}

inline void mtfCarryToPipe(PipeState& pipe, const EntryCarriedState& carried) {
  std::memcpy(pipe.materialRuns, carried.materialRuns, sizeof pipe.materialRuns);
  pipe.frontMaterialStream = carried.frontMaterialStream;
  pipe.backMaterialStream = carried.backMaterialStream;
  pipe.currentEdgeFlag = static_cast<UCHAR>(carried.currentEdgeFlag);
  pipe.lastEdgeFlagIndex = carried.lastEdgeFlagIndex;
  pipe.firstEdgeFlagIndex = carried.firstEdgeFlagIndex;
}
