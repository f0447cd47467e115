#include "oglnt/zira/selection_output.h"

#include "oglnt/zira/feedback_primitives.h"
#include "oglnt/zira/feedback_values.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipe_state.h"

namespace {

// The guarded store of the selection buffer: false once the buffer is full
// (the overflow byte is then set and the write position stays at the end).
bool guardedStore(SelectRecord* s, GLuint value) {
  if (s->overflow) return false;
  if (s->buffer == nullptr || s->writePosition >= s->buffer + s->size) {
    s->overflow = 1;
    return false;
  }
  *s->writePosition++ = value;
  return true;
}

// Opens a hit record for the current name stack with `depth` as its
// minimum and maximum.
void openHit(SelectRecord* s, GLuint depth) {
  s->hitOpen = 1;
  if (s->writePosition == nullptr) s->writePosition = s->buffer;
  const GLuint names = static_cast<GLuint>(s->nameStackTop - s->nameStack);
  if (!guardedStore(s, names)) return;
  ++s->hitCount;
  GLuint* minimum = s->writePosition;
  if (!guardedStore(s, depth) || !guardedStore(s, depth)) return;
  s->openHit = minimum;
  for (const GLuint* n = s->nameStack; n < s->nameStackTop; ++n)
    if (!guardedStore(s, *n)) return;
}

void recordDepth(PipeState* pipe, float windowZ) {
  SelectRecord* s = pipe->selectRecord;
  if (s == nullptr || s->overflow) return;
  const GLuint depth = selectDepthWord(windowZ);
  if (!s->hitOpen) {
    s->openHit = nullptr;
    openHit(s, depth);
    return;
  }
  if (s->openHit == nullptr) return;
  if (depth < s->openHit[0]) s->openHit[0] = depth;
  if (depth > s->openHit[1]) s->openHit[1] = depth;
}

}  // namespace

GLuint selectDepthWord(float windowZ) {
  // Clamped first: a depth outside [0, 1] has no unsigned conversion.
  const float z = windowZ > 0.0f ? (windowZ < 1.0f ? windowZ : 1.0f) : 0.0f;
  return static_cast<GLuint>(z * SELECT_DEPTH_SCALE);
}

void warpfSelectHit(PipeState* pipe, LONG first, LONG count) {
  walkFeedbackPrimitives(
      pipe, first, count, [&](LONG i) { recordDepth(pipe, feedbackDepthOf(pipe, i)); },
      [&](LONG a, LONG b, bool) {
        recordDepth(pipe, feedbackDepthOf(pipe, a));
        recordDepth(pipe, feedbackDepthOf(pipe, b));
      },
      [&](const FeedbackFacet& f) {
        for (LONG i : f.v) recordDepth(pipe, feedbackDepthOf(pipe, i));
      });
}

void warpfOutputToSelectionBuffer(PipeState* pipe, ClipVertex* ring) {
  if (ring == nullptr) return;
  const ClipVertex* r = ring;
  do {
    recordDepth(pipe, feedbackDepthOfClip(pipe, r));
    r = r->next;
  } while (r != ring);
}

void warpfSelectRasterPosHit(PipeState* pipe, float windowZ) { recordDepth(pipe, windowZ); }
