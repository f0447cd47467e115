// The level of detail of a display list, chosen anew at every execution by
// the list's first record, and the group-box test that tells the pipeline
// whether the group of Begin blocks being executed lies wholly inside the
// view volume (its vertices need no clip tests) or wholly outside one of its
// planes (its vertices can be skipped).
//
// Both project object-space corners with the composite object-to-window
// matrix of the last validation (column-major, the viewport folded into its
// x, y and z rows; its w row is the level-of-detail depth).
#include "oglnt/zira/list_level_of_detail.h"

#include <cstring>

#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/list_commands.h"
#include "oglnt/list_records.h"
#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/list_optimiser.h"

namespace {

// Render states in which the full list always runs: feedback, selection,
// polygons in point or line mode, line stipple, fog, polygon offset.
constexpr uint32_t LOD_OFF_CONDITIONS = CF_FEEDBACK.bit | CF_SELECTION.bit | CF_POLYGON_MODE_NOT_FILL.bit |
                                        CF_LINE_STIPPLE_ACTIVE.bit | CF_FOG.bit | CF_POLYGON_OFFSET_APPLIES.bit;
static_assert(CF_FEEDBACK.word == CONTEXT_FLAG_WORD_0 && CF_SELECTION.word == CONTEXT_FLAG_WORD_0 &&
              CF_POLYGON_MODE_NOT_FILL.word == CONTEXT_FLAG_WORD_0 && CF_LINE_STIPPLE_ACTIVE.word == CONTEXT_FLAG_WORD_0 &&
              CF_FOG.word == CONTEXT_FLAG_WORD_0 && CF_POLYGON_OFFSET_APPLIES.word == CONTEXT_FLAG_WORD_0);

// The probe box reaches 1/1280 of the way from the near corner to the far
// one; the step is kept negative and subtracted.
constexpr float LOD_PROBE_STEP = -0.00078125f;
// A probe covering more window units than 1 / (factor x this) is too large.
constexpr float LOD_PROBE_SCALE = 0.58823526f;
constexpr float LOD_FINE_FACTOR_RATIO = 0.1f;

// Outcode bits of a corner of a group box.
constexpr int32_t BOX_OUT_MIN_X = 0x1;
constexpr int32_t BOX_OUT_MAX_X = 0x2;
constexpr int32_t BOX_OUT_MIN_Y = 0x4;
constexpr int32_t BOX_OUT_MAX_Y = 0x8;
constexpr int32_t BOX_OUT_MIN_Z = 0x10;
constexpr int32_t BOX_OUT_MAX_Z = 0x20;
constexpr int32_t BOX_CORNER_ON_EYE_PLANE = -1;

struct Corner {
  float x, y, z;
};

// The eight corners of a box in the order both tests take them: x varies
// fastest, then y, then z.
void cornersOf(float xMin, float xMax, float yMin, float yMax, float zMin, float zMax, Corner out[8]) {
  for (int k = 0; k < 8; ++k)
    out[k] = Corner{(k & 1) != 0 ? xMax : xMin, (k & 2) != 0 ? yMax : yMin, (k & 4) != 0 ? zMax : zMin};
}

float row(const float* m, int r, const Corner& p) { return m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r]; }

const float* composite(const GLContext* gc) { return gc->prepared.composite; }

bool lodSwitchedOff(const GLContext* gc) { return (gc->contextFlags[CONTEXT_FLAG_WORD_0] & LOD_OFF_CONDITIONS) != 0; }

const void* after(const void* arguments, ULONG argumentBytes) {
  return static_cast<const BYTE*>(arguments) + argumentBytes;
}

}  // namespace

bool warpfCheckLODOfBoundingBox(GLContext* gc, float factor, float nearX, float nearY, float nearZ, float farX,
                                float farY, float farZ) {
  const float* m = composite(gc);
  const float px = nearX - (farX - nearX) * LOD_PROBE_STEP;
  const float py = nearY - (farY - nearY) * LOD_PROBE_STEP;
  const float pz = nearZ - (farZ - nearZ) * LOD_PROBE_STEP;
  Corner corners[8];
  cornersOf(nearX, px, nearY, py, nearZ, pz, corners);
  float xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
  for (int k = 0; k < 8; ++k) {
    const float r = 1.0f / row(m, 3, corners[k]);
    const float x = row(m, 0, corners[k]) * r;
    const float y = row(m, 1, corners[k]) * r;
    if (k == 0 || x < xLow) xLow = x;
    if (k == 0 || x > xHigh) xHigh = x;
    if (k == 0 || y < yLow) yLow = y;
    if (k == 0 || y > yHigh) yHigh = y;
  }
  const float ex = (xHigh - xLow) * factor * LOD_PROBE_SCALE;
  const float ey = (yHigh - yLow) * factor * LOD_PROBE_SCALE;
  return static_cast<double>(ex) <= 1.0 && static_cast<double>(ey) <= 1.0;
}

const void* __gllecw_StartListLOD(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  const void* next = after(arguments, argumentBytes);
  if (globalReadOnlyState.opcSupport != 0) return next;
  StartListLODRecord s;
  if (argumentBytes + sizeof(uint32_t) < sizeof s) return next;
  std::memcpy(&s, static_cast<const BYTE*>(arguments) - sizeof(uint32_t), sizeof s);
  if (lodSwitchedOff(gc)) return next;
  if (s.optimiserState == static_cast<uint32_t>(LOD_STATE_COPY_1_ALONE))
    return s.copy[0] != nullptr ? s.copy[0] : next;
  if (s.optimiserState != static_cast<uint32_t>(LOD_STATE_TWO_COPIES) || s.copy[0] == nullptr || s.copy[1] == nullptr)
    return next;
  // The box's words: x min, x max, y min, y max, z min, z max.
  Corner corners[8];
  cornersOf(s.box[0], s.box[1], s.box[2], s.box[3], s.box[4], s.box[5], corners);
  const float* m = composite(gc);
  int nearest = 0;
  float smallest = 0;
  for (int k = 0; k < 8; ++k) {
    const float w = row(m, 3, corners[k]);
    if (k == 0 || w < smallest) {
      smallest = w;
      nearest = k;
    }
  }
  if (!(smallest > 0.0f)) return next;
  const Corner& n = corners[nearest];
  const Corner& f = corners[7 - nearest];
  const float factor = gc->lod.lodFactor;
  if (warpfCheckLODOfBoundingBox(gc, factor, n.x, n.y, n.z, f.x, f.y, f.z)) return s.copy[0];
  const auto fine = static_cast<float>(static_cast<double>(factor) * static_cast<double>(LOD_FINE_FACTOR_RATIO));
  if (warpfCheckLODOfBoundingBox(gc, fine, n.x, n.y, n.z, f.x, f.y, f.z)) return s.copy[1];
  return next;
}

const void* __gllecw_EndListLOD(GLContext*, const void* arguments, ULONG argumentBytes) {
  return after(arguments, argumentBytes);
}

int32_t warpfCheckBoundingVertexTrivialAccept(GLContext* gc, float x, float y, float z) {
  const float* m = composite(gc);
  const Corner p{x, y, z};
  const float w = row(m, 3, p);
  if (w == 0.0f) return BOX_CORNER_ON_EYE_PLANE;
  const float wx = row(m, 0, p), wy = row(m, 1, p), wz = row(m, 2, p);
  const ClipBounds& b = gc->prepared.clipBounds;
  const float zMin = gc->drawable.scaledNear, zMax = gc->drawable.scaledFar;
  int32_t code = 0;
  if (wx < b.minX * w) code |= BOX_OUT_MIN_X;
  if (wx > b.maxX * w) code |= BOX_OUT_MAX_X;
  if (wy < b.minY * w) code |= BOX_OUT_MIN_Y;
  if (wy > b.maxY * w) code |= BOX_OUT_MAX_Y;
  if (wz < zMin * w) code |= BOX_OUT_MIN_Z;
  if (wz > zMax * w) code |= BOX_OUT_MAX_Z;
  // A NaN coordinate is never inside.
  if (!(wx == wx && wy == wy && wz == wz && w == w)) code |= BOX_OUT_MIN_X;
  return code;
}

ULONG warpfGroupBoxBits(GLContext* gc) {
  if (gc->clipPlaneMask != 0 || !testFlag(gc, CF_BOX_TEST_REQUEST)) return 0;
  const float* b = gc->lod.currentGroupBox;
  Corner corners[8];
  cornersOf(b[BOX_MIN_X], b[BOX_MAX_X], b[BOX_MIN_Y], b[BOX_MAX_Y], b[BOX_MIN_Z], b[BOX_MAX_Z], corners);
  int32_t any = 0, all = ~0;
  for (const Corner& c : corners) {
    const int32_t code = warpfCheckBoundingVertexTrivialAccept(gc, c.x, c.y, c.z);
    if (code == BOX_CORNER_ON_EYE_PLANE) return 0;
    any |= code;
    all &= code;
  }
  ULONG bits = 0;
  if (any == 0) bits |= LIST_EXEC_BOX_INSIDE;
  if (all != 0) bits |= LIST_EXEC_BOX_OUTSIDE;
  return bits;
}

void warpfCheckBoundingBoxTrivialAccept(GLContext* gc) {
  gc->dl.execFlags &= ~(LIST_EXEC_BOX_INSIDE | LIST_EXEC_BOX_OUTSIDE);
  gc->dl.execFlags |= warpfGroupBoxBits(gc);
}
