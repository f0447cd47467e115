// The render-mode commands (glRenderMode, glFeedbackBuffer, glPassThrough,
// glSelectBuffer and the name stack) and the set-up of a context's feedback
// and selection records. The stages write through the copies of the records
// in the geometry thread's pipe state; glRenderMode reads the results back
// from the context's current pipe state.
#include "oglnt/feedback_select.h"

#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/render_conditions.h"
#include "oglnt/zira/feedback_output.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/pipeline_routines.h"

namespace {

// What a change of the feedback texture needs rebuilt: texture enable,
// submission, texture parameters and texture matrix.
constexpr uint32_t CHANGE_FEEDBACK_TEXTURING =
    CHANGE_TEXTURE_ENABLE | CHANGE_SUBMIT | CHANGE_TEXTURE_PARAMS | CHANGE_TEXTURE_MATRIX;

// Records the error itself, so a caller that gets true simply returns. Each command here tests it
// first, before it touches a record or a change bit.
bool inBegin(GLContext* gc) {
  if (!testFlag(gc, CF_IN_BEGIN)) return false;
  __glSetError(gc, GL_INVALID_OPERATION);
  return true;
}

// Applies the pending enable words and sets texturingActive as `on` says.
void settleTexturing(GLContext* gc, bool on) {
  // Bits under the pending mask come from the pending value and the others keep their state: word
  // 5, mask 6 and value 2 give 2 | 1 = 3. The mask is then emptied so the same request is not
  // applied twice.
  uint32_t& word3 = gc->contextFlags[CONTEXT_FLAG_WORD_3];
  word3 = (gc->pendingEnableValue & gc->pendingEnableMask) | (word3 & ~gc->pendingEnableMask);
  gc->pendingEnableMask = 0;
  // Set after the pending word is merged, so that the caller's choice has the last say.
  if (on)
    setFlag(gc, CF_TEXTURING_ACTIVE);
  else
    clearFlag(gc, CF_TEXTURING_ACTIVE);
  gc->changeFlags |= gc->pendingEnableChangeBits | CHANGE_FEEDBACK_TEXTURING;
}

// The buffer and its size stay; the progress through it and the name stack go back to the start.
// openHit is dropped because the record it belonged to is abandoned.
void restartSelection(SelectRecord& s) {
  s.writePosition = s.buffer;
  s.overflow = 0;
  s.nameStackTop = &s.nameStack[0];
  s.hitOpen = 0;
  s.hitCount = 0;
  s.openHit = nullptr;
}

bool selecting(const GLContext* gc) { return gc->renderMode.renderMode == GL_SELECT; }

}  // namespace

void __glInitFeedback(GLContext* gc) {
  gc->renderMode.feedback.overflow = 0;
  gc->changeFlags |= CHANGE_RENDER_MODE;
}

// With the buffer null, glRenderMode refuses GL_SELECT until glSelectBuffer has given one.
void __glInitSelect(GLContext* gc) {
  SelectRecord& s = gc->renderMode.select;
  s.overflow = 0;
  s.hitOpen = 0;
  s.buffer = nullptr;
  s.size = 0;
  s.writePosition = nullptr;
  s.hitCount = 0;
  s.nameStackTop = &s.nameStack[0];
  gc->changeFlags |= CHANGE_RENDER_MODE;
}

// The record argument is ignored. The pointers lead into the pipe state itself, so they must be
// set again if that state is copied or moved.
void __CW_InitFeedbackTS(PipeState* pipe, FeedbackRecord*) { pipe->feedbackRecord = &pipe->feedback; }
void __CW_InitSelectTS(PipeState* pipe, SelectRecord*) { pipe->selectRecord = &pipe->select; }

// glRenderMode reads this bit when feedback starts or ends, to decide whether texturing has to be
// switched for the coordinates.
void warpfFeedbackBuffer(GLContext* gc, GLenum type) {
  if (type == GL_3D_COLOR_TEXTURE || type == GL_4D_COLOR_TEXTURE)
    gc->texGenEnables |= TEXGEN_FEEDBACK_TEXTURE;
  else
    gc->texGenEnables &= ~TEXGEN_FEEDBACK_TEXTURE;
}

// Returns the result of the mode being left, not of the one entered. rm.renderMode therefore keeps
// the old mode until texturing has been settled and the counts have been read.
GLint __glimcw_RenderModeTS(GLContext* gc, GLenum mode) {
  if (inBegin(gc)) return 0;
  gc->changeFlags |= CHANGE_SUBMIT;
  // Comes before the counts are read and the mode changes, so vertices given under the old mode
  // belong to its result. It runs even when the new mode is then rejected.
  warpfProcessVertDataImmediate(gc, gc->validatedMode);
  GLRenderModeState& rm = gc->renderMode;
  if (mode != GL_RENDER && mode != GL_FEEDBACK && mode != GL_SELECT) {
    __glSetError(gc, GL_INVALID_ENUM);
    return 0;
  }
  // Feedback and selection need an array to write to. A rejected call leaves the current mode and
  // its results in place.
  if ((mode == GL_FEEDBACK && rm.feedback.buffer == nullptr) || (mode == GL_SELECT && rm.select.buffer == nullptr)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return 0;
  }
  PipeState* P = gc->pipeState;
  // Both flags go down first, so at most one of them is up whatever the previous mode was.
  clearFlag(gc, CF_FEEDBACK);
  clearFlag(gc, CF_SELECTION);
  if (mode == GL_RENDER) {
    cw_clear_render_info(gc, RENDER_COND_RENDER_MODE, CLASSES_ALL);
  } else {
    setFlag(gc, mode == GL_FEEDBACK ? CF_FEEDBACK : CF_SELECTION);
    cw_set_render_info(gc, RENDER_COND_RENDER_MODE, CLASSES_ALL);
  }
  if (P != nullptr) {
    __CW_InitSelectTS(P, &rm.select);
    __CW_InitFeedbackTS(P, &rm.feedback);
  }
  // Texture coordinates in feedback need texturing active even with no texture target enabled.
  // Leaving feedback switches it off again unless a 1D or 2D target still wants it; going from
  // feedback to feedback changes nothing.
  if (gc->texGenEnables & TEXGEN_FEEDBACK_TEXTURE) {
    const bool targetEnabled = testFlag(gc, CF_TEXTURE_1D) || testFlag(gc, CF_TEXTURE_2D);
    if (mode == GL_FEEDBACK && rm.renderMode != GL_FEEDBACK)
      settleTexturing(gc, true);
    else if (mode != GL_FEEDBACK && rm.renderMode == GL_FEEDBACK && !targetEnabled)
      settleTexturing(gc, false);
  }
  GLint result = 0;
  // Overflow answers -1 and is cleared once reported. Leaving GL_RENDER, or having no pipe state,
  // answers 0.
  if (P != nullptr && rm.renderMode == GL_SELECT) {
    if (P->select.overflow) {
      P->select.overflow = 0;
      result = -1;
    } else {
      result = P->select.hitCount;
    }
  } else if (P != nullptr && rm.renderMode == GL_FEEDBACK) {
    if (P->feedback.overflow) {
      P->feedback.overflow = 0;
      result = -1;
    } else if (P->feedback.writePosition != nullptr && P->feedback.buffer != nullptr) {
      // The pointer difference counts floats, not vertices: a position 12 floats past the start
      // answers 12.
      result = static_cast<GLint>(P->feedback.writePosition - P->feedback.buffer);
    }
  }
  rm.renderMode = mode;
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
  // Both copies restart: the stages write through the pipe state's record, while the context's
  // record is the one a later validation hands over.
  if (mode == GL_SELECT) {
    restartSelection(rm.select);
    if (P != nullptr) restartSelection(P->select);
  } else if (mode == GL_FEEDBACK) {
    rm.feedback.writePosition = rm.feedback.buffer;
    rm.feedback.overflow = 0;
    if (P != nullptr) {
      P->feedback.writePosition = P->feedback.buffer;
      P->feedback.overflow = 0;
    }
  }
  gc->changeFlags |= CHANGE_RENDER_MODE;
  return result;
}

void __glim_FeedbackBufferTS(GLContext* gc, GLsizei size, GLenum type, GLfloat* buffer) {
  if (inBegin(gc)) return;
  if (type != GL_2D && type != GL_3D && type != GL_3D_COLOR && type != GL_3D_COLOR_TEXTURE &&
      type != GL_4D_COLOR_TEXTURE) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (size < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  // The array cannot be exchanged while feedback is being written to it.
  if (gc->renderMode.renderMode == GL_FEEDBACK) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  FeedbackRecord& f = gc->renderMode.feedback;
  f.buffer = buffer;
  f.writePosition = buffer;
  f.size = size;
  f.overflow = 0;
  f.type = type;
  setFlag(gc, CF_NEW_FEEDBACK_BUFFER);
  warpfFeedbackBuffer(gc, type);
  gc->changeFlags |= CHANGE_RENDER_MODE;
}

void __glim_PassThroughTS(GLContext* gc, GLfloat token) {
  if (inBegin(gc)) return;
  gc->changeFlags |= CHANGE_RENDER_MODE | CHANGE_SUBMIT;
  warpfProcessVertDataImmediate(gc, gc->validatedMode);
  if (gc->renderMode.renderMode != GL_FEEDBACK) return;
  PipeState* P = gc->pipeState;
  if (P == nullptr) return;
  // A flag still up from glFeedbackBuffer sends the pipe's position to the start of its array. It
  // is lowered at once so that later tokens append.
  if (testFlag(gc, CF_NEW_FEEDBACK_BUFFER)) {
    P->feedback.writePosition = P->feedback.buffer;
    clearFlag(gc, CF_NEW_FEEDBACK_BUFFER);
  }
  // Each pass-through takes two floats, the marker and then the application's value.
  warpfFeedbackTag(P, FEEDBACK_PASS_THROUGH_TOKEN);
  warpfFeedbackTag(P, token);
}

void __glim_SelectBufferTS(GLContext* gc, GLsizei size, GLuint* buffer) {
  if (inBegin(gc)) return;
  if (size < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  if (selecting(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  SelectRecord& s = gc->renderMode.select;
  s.buffer = buffer;
  s.writePosition = buffer;
  s.overflow = 0;
  s.size = size;
  gc->changeFlags |= CHANGE_RENDER_MODE;
}

void __glim_InitNamesTS(GLContext* gc) {
  if (inBegin(gc)) return;
  gc->changeFlags |= CHANGE_RENDER_MODE;
  if (!selecting(gc)) return;
  SelectRecord& s = gc->renderMode.select;
  s.nameStackTop = &s.nameStack[0];
  // Closing the hit makes the next one start a new record, since an open record describes the
  // names as they were.
  s.hitOpen = 0;
}

void __glim_LoadNameTS(GLContext* gc, GLuint name) {
  if (inBegin(gc)) return;
  gc->changeFlags |= CHANGE_RENDER_MODE;
  if (!selecting(gc)) return;
  SelectRecord& s = gc->renderMode.select;
  // An empty stack has no top to replace. The top pointer names the next free slot, so the current
  // name sits one below it.
  if (s.nameStackTop == &s.nameStack[0]) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  s.nameStackTop[-1] = name;
  s.hitOpen = 0;
}

void __glim_PushNameTS(GLContext* gc, GLuint name) {
  if (inBegin(gc)) return;
  gc->changeFlags |= CHANGE_RENDER_MODE;
  if (!selecting(gc)) return;
  SelectRecord& s = gc->renderMode.select;
  // The pointer is one past the last slot when all 128 names are in use; storing another would run
  // over the fields that follow.
  if (s.nameStackTop == &s.nameStack[SELECT_NAME_STACK_DEPTH]) {
    __glSetError(gc, GL_STACK_OVERFLOW);
    return;
  }
  *s.nameStackTop++ = name;
  s.hitOpen = 0;
}

void __glim_PopNameTS(GLContext* gc) {
  if (inBegin(gc)) return;
  gc->changeFlags |= CHANGE_RENDER_MODE;
  if (!selecting(gc)) return;
  SelectRecord& s = gc->renderMode.select;
  if (s.nameStackTop == &s.nameStack[0]) {
    __glSetError(gc, GL_STACK_UNDERFLOW);
    return;
  }
  // The popped name stays in its slot until a later push overwrites it.
  --s.nameStackTop;
  s.hitOpen = 0;
}

// The context's records: what the application gave last, which the pipe
// states take over only at the next validation.
const FeedbackRecord& __glQueriedFeedback(const GLContext* gc) { return gc->renderMode.feedback; }

const SelectRecord& __glQueriedSelect(const GLContext* gc) { return gc->renderMode.select; }

// The address's low 32 bits: the whole address in the 32-bit build.
GLint __glPointerAsInteger(const void* p) {
  return static_cast<GLint>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
}

// Counts names: 0 for an empty stack, 128 for a full one.
GLint __glNameStackDepth(const GLContext* gc) {
  const SelectRecord& s = gc->renderMode.select;
  return static_cast<GLint>(s.nameStackTop - s.nameStack);
}
