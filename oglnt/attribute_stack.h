// glPushAttrib and glPopAttrib: a stack of 16 levels of saved GL state per
// context. A push copies the state of the requested groups into the level's
// record and appends one restore entry per state item; a pop runs only the
// entries whose items were changed at the level it pops (and those that always
// run). An entry puts the GL value back through the command that sets it, so
// that the board registers, the change bits the pipeline reads and the render
// conditions follow as they would after the application's own call.
#pragma once
#include <cstdint>

#include "GL/gl.h"
#include "oglnt/gl_context.h"

// The groups a push may name; any other bit is an error.
constexpr GLbitfield ATTRIB_GROUP_BITS = GL_ALL_ATTRIB_BITS;  // 0xFFFFF

// The capabilities a push saves, one byte each (attribute_stack.cpp holds the
// list of capabilities with their groups).
constexpr int SAVED_CAPABILITY_COUNT = 64;

// The state one level saves, group by group.
struct AttribSavedState {
  // current
  GLCurrentState current;
  float currentColor[4];
  float currentTexCoord[4];
  float currentNormal[3];
  UCHAR currentEdgeFlag;
  RasterPosition rasterPos;
  GLPointState point;
  GLLineState line;
  GLPolygonState polygon;
  GLPolygonStippleState polygonStipple;
  GLPixelModeState pixelMode;
  GLLightingState lighting;
  bool lightModelTwoSide;
  GLFogState fog;
  GLDepthState depth;
  GLAccumState accum;
  GLStencilState stencil;
  GLViewportState viewport;
  GLTransformState transform;
  UserClipPlane clipPlanes[USER_CLIP_PLANES];
  GLColorBufferState colorBuffer;
  GLHintState hints;
  GLEvalState eval;
  GLListState list;
  GLTextureState texture;
  TexParamCopy textureParams[TEXTURE_TARGETS_REAL];
  GLScissorState scissor;
  GLboolean capabilities[SAVED_CAPABILITY_COUNT];  // by position in the capability list
};

struct AttribSaveRecord;
struct AttribRestoreEntry;
// A restore procedure: puts one item back from the record.
using AttribRestoreProc = void (*)(GLContext* gc, AttribSaveRecord* record, const AttribRestoreEntry* entry);

// One entry of a restore list; `size` bytes from the entry's start, so that an
// entry may carry words after it.
struct AttribRestoreEntry {
  AttribRestoreProc proc;
  LONG item;   // the attribute item, or ITEM_ALWAYS
  ULONG size;  // bytes of the entry
  LONG group;  // the enable group of an enable entry, else 0
};
constexpr LONG ITEM_ALWAYS = -1;  // the entry runs at every pop

struct AttribRestoreList {
  uint8_t* buffer;
  ULONG capacity;  // bytes
  ULONG used;      // bytes
};

// One level of the stack: zero-filled when first used, kept after a pop for
// the next push at that level, freed with the context.
struct AttribSaveRecord {
  GLbitfield mask;
  AttribSavedState saved;
  GLPixelMap pixelMaps[PIXEL_MAP_COUNT];  // copies a pop hands to the context
  AttribRestoreList restores;
};

// The bodies (both immediate dispatch tables hold them).
void __glimcw_PushAttribTS(GLContext* gc, GLbitfield mask);
void __glimcw_PopAttribTS(GLContext* gc);

// Copies the groups of mask from source into destination as a pop of a level
// holding source's state would restore them: through the commands, so that the
// destination's board and pipeline state follow. Answers 0, or -1 when the
// state could not be gathered (GL_OUT_OF_MEMORY is then recorded in the
// destination).
int __glCopyContext(GLContext* source, GLContext* destination, GLbitfield mask);

// Frees every level's record with what it still holds (at context deletion).
void __glFreeAttributeStack(GLContext* gc);
