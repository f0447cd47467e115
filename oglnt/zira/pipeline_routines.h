// The pipeline's routines that cross its files, by what they do: vertex input
// and the decision when a buffer is processed, pipeline construction,
// validation at glBegin, buffer processing and the stage supervisor, matrix
// preparation. Every routine takes the context or the pipe state first.
#pragma once
#include "GL/gl.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/vertex_input_buffer.h"
#include "win32/win32_types.h"

struct GLContext;
struct ThreadGlobalStorage;
struct FrameBufferClass;

// ---------------------------------------------------------------------------
// Vertex input buffer.

// Aims the context's input pointer set at entry k's buffer of the storage and
// makes the buffer ready: given bits clear, edge-flag values set, over the
// words its previous vertices used.
void mtfPrepareWorkListEntryForNewData(GLContext* gc, ThreadGlobalStorage* storage, LONG k);
// Aims a pointer set at a buffer (material write pointers at the area starts).
void warpfAimInputPointers(InputPointerSet* set, VertexInputBuffer* buffer);
// Resets the given arrays and edge-flag values of the buffer the set points
// at over `words` words (at most GIVEN_ARRAY_USED_WORDS).
void warpfResetGivenArrays(const InputPointerSet& set, int words);
// Attribute completion of the context's current buffer (vertexCount vertices):
// fills what was not given and builds gc->bufferFlags.
void warpfCompleteAttributes(GLContext* gc);
// After processing: the current values follow the buffer.
void warpfUpdateCurrentValues(GLContext* gc);
// After processing in single-thread mode: the buffer's given arrays and
// edge-flag values made ready for its next use; lastEdgeFlagIndex 0.
void warpfResetBufferForNextUse(GLContext* gc);
// The edge-flag pass over indexes 0 to count; the first given index to *firstOut.
void warpfEdgeFlagsProcessing(ULONG* values, ULONG* given, LONG* firstOut, LONG count);
// The material pass: the pipe state's material run words.
void warpfMaterialsProcessing(GLContext* gc, LONG count);

// ---------------------------------------------------------------------------
// glBegin, glEnd and buffer cutting.

void warpfBeginTimeProcessing(GLContext* gc, GLenum mode);  // glBegin
void warpfEndTimeProcessing(GLContext* gc);                 // glEnd
// Called by a vertex entry point that stored at an index of vertexRoom or more.
void warpfOverflowInputBufferProcessing(GLContext* gc);
// 1 when the open group may be cut now (carry-over vertices saved), else 0.
int warpfFinishOffPartialBuffer(GLContext* gc);
void warpfStoreOldVert(GLContext* gc, int slot, LONG index);
void warpfRestoreOldVert(GLContext* gc, int slot);
void warpfCopyVertIn(GLContext* gc, LONG to, LONG from, int takePending);
// The drain: the waiting vertices are processed, then the pipe states are
// validated for `mode` (as a rule the context's validatedMode).
void warpfProcessVertDataImmediate(GLContext* gc, ULONG mode);
void warpfPrepareNextPartialBuffer(GLContext* gc);
// A context left between glBegin and glEnd: its buffer is kept in the
// context (gc->parkedGroup) and the thread's buffer is left with no given
// marks for the contexts after it. Nothing is processed.
void warpfParkOpenGroup(GLContext* gc);
// Once the context is bound again: the buffer kept goes back into the one
// the context is aimed at and the pipe states are validated for the open
// group's mode. Nothing when no buffer is kept.
void warpfResumeParkedGroup(GLContext* gc);
// Validation before a buffer of `mode`.
void warpfBegin(GLContext* gc, ULONG mode);
// Drains, then opens a buffer of `mode` at once.
void warpfBeginForceProcessing(GLContext* gc, ULONG mode);

// ---------------------------------------------------------------------------
// Pipeline construction.

void __CW_InitTS(GLContext* gc);
void __CW_InitPipeStateTS(GLContext* gc, PipeState* pipe);
void __CW_setupVertexNext(GLContext* gc);
void warpfInitVertexNode(VertexNode* node, VertexNode* next, ULONG windowAddress, ULONG vertexIndex, ULONG* trigger,
                         ULONG flagBit, ULONG kind);
void warpfInitPolymodeTriggerCommands(GLContext* gc);
// Copies trigger rings, linking the copies among themselves.
void warpfCopyTriggerRings(const TriggerRecord (*from)[TRIGGER_RING_RECORDS],
                           TriggerRecord (*to)[TRIGGER_RING_RECORDS]);
void __CW_InitFbClassTS(GLContext* gc, FrameBufferClass* fbClass);
void __CW_NewDrawableTS(GLContext* gc, LONG x, LONG y, LONG width, LONG height);
void __CW_DrawableTS(GLContext* gc, LONG x, LONG y, LONG width, LONG height);
void __CW_ScreenSizeTS(GLContext* gc, ULONG width, ULONG height);
void __CW_DepthRangeTS(GLContext* gc, GLdouble zNear, GLdouble zFar);
// glClipPlane: the plane stored in eye coordinates.
void __CW_ClipPlaneTS(GLContext* gc, GLenum plane, const GLdouble* equation);

// ---------------------------------------------------------------------------
// Validation at glBegin.

void warpfBeginChanged(GLContext* gc, ULONG mode);
void warpfCopyGCtoPipeState(GLContext* gc);
void warpfSetupZiraCore(GLContext* gc);

// ---------------------------------------------------------------------------
// Buffer processing and the stage supervisor.

// Processes the context's current buffer (the caller then sets vertexCount 0).
void warpfInputBufferProcessing(GLContext* gc);
void warpfCoreSupervisor(PipeState* pipe);
void warpfInitBufferProcessing(PipeState* pipe);
void warpfXformEngine(PipeState* pipe);
void warpfOutputEngine(PipeState* pipe);

// ---------------------------------------------------------------------------
// Matrix preparation.

void warpfBeginChangedMatrix(GLContext* gc, ULONG changeFlags);
void warpfPerspectiveCorrection(GLContext* gc);
int warpfInvertMatrixAffine(GLContext* gc, const float* m, float* out);
void warpfCheckIfModelMatrixInverts(GLContext* gc);
