// The display-list optimiser, run once on every list at the end of glEndList:
// the bounding box of the list's vertices, the group boxes that let the
// pipeline skip the clip tests (or the vertices) of whole groups of Begin
// blocks, up to two level-of-detail copies of a list of geometry alone (line
// strips and loops decimated, separate triangles joined into strips), and the
// merging of adjacent Begin blocks into fewer, longer ones.
//
// The context words the optimiser and the level-of-detail choice share are
// the context's ListLodState.
#pragma once
#include <cstdint>

#include "win32/win32_types.h"

struct GLContext;
struct ListHeader;

// A box of object coordinates in the order the optimiser accumulates it.
enum BoxBound { BOX_MIN_X, BOX_MIN_Y, BOX_MIN_Z, BOX_MAX_X, BOX_MAX_Y, BOX_MAX_Z, BOX_BOUNDS };

struct ListLodState {
  int32_t lodState;        // the state word of the list being optimised (LOD_STATE_*)
  float lodFactor;         // 1.0 for the context's life
  float lodTolerance;      // the decimation tolerance of the copy being built
  uint32_t lodListCount;   // lists of the context for which copies were attempted
  uint32_t listVertexCount;                // vertices in the Begin blocks of the list being optimised
  float listTotalBox[BOX_BOUNDS];          // the box of all its vertices
  float currentGroupBox[BOX_BOUNDS];       // the group box in force at execution; scratch in the optimiser
};

// The state word of a list's StartListLOD record.
constexpr int32_t LOD_STATE_NO_COPIES_KEPT = 1;  // copies were tried and freed
constexpr int32_t LOD_STATE_TWO_COPIES = 2;      // copies 1 and 2, chosen by projected size
constexpr int32_t LOD_STATE_COPY_1_ALONE = 4;    // copy 1 at every distance
constexpr int32_t LOD_STATE_NOT_TRIED = 8;       // the list may not have copies

// A group box in list memory: the flag word (1 as the optimiser writes it; 0
// means no box), then the bounds.
struct LodGroupBox {
  uint32_t flag;
  float xMin, xMax, yMin, yMax, zMin, zMax;
};
static_assert(sizeof(LodGroupBox) == 28);
constexpr uint32_t LOD_GROUP_BOX_IN_USE = 1;

// The optimiser, for the list glEndList has just entered under its name.
void warpfOptimizeDisplayListEngine(GLContext* gc, ListHeader* list);

// The passes, exposed for their tests. Each walks the records from the
// list's first record (the copy being built while a copy is built).
void warpfGetTotalBoundingBoxForDL(GLContext* gc, ListHeader* list);
void warpfLoadBoundingBoxForDL(GLContext* gc, ListHeader* list);
void warpfCreateLODForDL(GLContext* gc, ListHeader* list, int copy);
// Whether the pass kept fewer than 0.8 times the vertices it was given.
bool warpfCompressLineStrips(GLContext* gc, ListHeader* list);
bool warpfCompressTriangles(GLContext* gc, ListHeader* list);
void warpfGlomMEBlocks(GLContext* gc, ListHeader* list);
void warpfSetLODForTheseMEBlocks(GLContext* gc, ListHeader* list);

// An approximation of 1 / sqrt(x) for a positive x: a seed from the
// process's reciprocal-square-root table refined by two Newton steps.
float warpfReciprocalSqrt(float x);
