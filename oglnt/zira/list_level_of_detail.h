// The level-of-detail choice at the first record of every executed list, and
// the test of the group box in force against the view volume.
#pragma once
#include <cstdint>

#include "win32/win32_types.h"

struct GLContext;

// The executors of a list's first record (where execution goes on: the
// record after it, or the first record of a copy) and of its last record.
const void* __gllecw_StartListLOD(GLContext* gc, const void* arguments, ULONG argumentBytes);
const void* __gllecw_EndListLOD(GLContext* gc, const void* arguments, ULONG argumentBytes);
// True when the probe box from the near corner towards the far one covers
// few enough window units for the factor.
bool warpfCheckLODOfBoundingBox(GLContext* gc, float factor, float nearX, float nearY, float nearZ, float farX,
                                float farY, float farZ);
// The outcode of an object-space point against the clip bounds of the last
// validation, or -1 when its w is 0.
int32_t warpfCheckBoundingVertexTrivialAccept(GLContext* gc, float x, float y, float z);
// The box bits (LIST_EXEC_BOX_INSIDE, LIST_EXEC_BOX_OUTSIDE) the group box
// in force gives under the current matrices; 0 while no box is tested or a
// user clip plane is enabled.
ULONG warpfGroupBoxBits(GLContext* gc);
// Sets the context's box bits from the group box in force (every validation
// that does not return at once).
void warpfCheckBoundingBoxTrivialAccept(GLContext* gc);
