// What context creation, binding and deletion call in the parts of the driver
// that are built beside them: the frame-buffer object, the geometry pipeline
// and the display-list executor. Each slot is filled by its owner; an empty slot
// is skipped, except the frame-buffer object's, whose absence fails creation.
#pragma once
#include "win32/win32_types.h"

struct GLContext;
struct FrameBufferClass;
struct FrameBufferObject;
struct CWDispatchTable;
struct ListHeader;

struct FrameBufferHooks {
  // KelBoot3DFrameBuffer: the class; null fails creation.
  FrameBufferClass* (*bootClass)(GLContext* gc);
  // The class's create procedure with the parameter block (reply word 1 on); null fails creation.
  FrameBufferObject* (*create)(GLContext* gc, FrameBufferClass* fbClass, ULONG* params);
  // The object (null when its creation failed) and the context's class.
  void (*destroy)(GLContext* gc, FrameBufferObject* fb);
  void (*setUpdateLayer)(FrameBufferObject* fb, ULONG mainPlane);
  void (*setGeometry)(FrameBufferObject* fb, LONG left, LONG top, LONG width, LONG height);
  void (*realizeAll)(FrameBufferObject* fb);                    // KelOglRealizeAll
  void (*setUpdateLoc)(FrameBufferObject* fb, ULONG location);  // KelOglSetUpdateLoc
};

struct PipelineHooks {
  void (*initFbClass)(GLContext* gc, FrameBufferClass* fbClass);       // __CW_InitFbClassTS
  void (*setupVertexNext)(GLContext* gc);                              // __CW_setupVertexNext
  void (*newDrawable)(GLContext* gc, LONG x, LONG y, LONG w, LONG h);  // __CW_NewDrawableTS
  void (*drawable)(GLContext* gc, LONG x, LONG y, LONG w, LONG h);     // __CW_DrawableTS
  void (*screenSize)(GLContext* gc, ULONG width, ULONG height);        // __CW_ScreenSizeTS
  void (*initPipeState)(GLContext* gc);                                // __CW_InitPipeStateTS
  void (*initPipelineDefaults)(GLContext* gc);                         // __CW_InitTS
  // Processes the waiting vertices, drains the work list and submits the
  // context's DMA buffer on the thread's current device context.
  void (*drain)(GLContext* gc);
  // Between glBegin and glEnd, in place of the drain: the open group is put
  // aside in the context whole, and the work list and the DMA buffer go out.
  void (*park)(GLContext* gc);
  // Puts a group put aside back into the buffer the context is aimed at,
  // once it is bound again; nothing when none waits.
  void (*resume)(GLContext* gc);
  // warpfBeginChangedMatrix: rebuilds the matrices after the drawable changed.
  void (*beginChangedMatrix)(GLContext* gc, ULONG changeFlags);
};

// The dispatch tables are filled through the context's device procedures
// (cw_dispatch_tables.h); what remains here belongs to the display-list code.
struct DispatchHooks {
  // __cw_CallList: runs one defined list (the list execution).
  void (*callList)(GLContext* gc, ListHeader* header, ULONG name);
};

extern FrameBufferHooks gFrameBufferHooks;  // the board's object unless replaced
// The board layer's frame-buffer object procedures (what gFrameBufferHooks starts with).
FrameBufferHooks BoardFrameBufferHooks();
extern PipelineHooks gPipelineHooks;  // the context side of the DMA buffers unless replaced
// What gPipelineHooks starts with: the drain (a submission of the context's
// buffer), the drawable and screen-size setters and the matrix preparation;
// the other slots are empty.
PipelineHooks BoardPipelineHooks();
extern DispatchHooks gDispatchHooks;

// The process-wide tables the contexts fill.
extern CWDispatchTable __glNoopTable;
extern CWDispatchTable __glcwLCompTable;
extern CWDispatchTable __glurpLCompTable;
// Whether the process-wide tables were filled (once, at the first creation).
extern bool gProcessTablesFilled;
