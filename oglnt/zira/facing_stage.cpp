#include "oglnt/zira/facing_stage.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "GL/gl.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/transform_engine.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

enum : ULONG {
  MODE_TRIANGLES = 4,
  MODE_TRIANGLE_STRIP = 5,
  MODE_TRIANGLE_FAN = 6,
  MODE_QUADS = 7,
  MODE_QUAD_STRIP = 8,
  MODE_POLYGON = 9
};

// Walks the Begin/End groups of the buffer: fn(first, length).
template <class Fn>
void forEachGroup(const PipeState* pipe, Fn fn) {
  const ULONG* flags = pipe->inputPointers.flagWords;
  const LONG count = static_cast<LONG>(pipe->vertexCount);
  LONG g = 0;
  while (g < count) {
    const LONG length = static_cast<LONG>(flags[g] & VERTEX_FLAG_GROUP_COUNT);
    if (length == 0) break;
    const LONG end = g + length < count ? g + length : count;
    fn(g, end - g);
    g = end;
  }
}

// What judging one facet found.
enum class Facing : uint8_t { NOT_JUDGED, FRONT, BACK };

struct FacetJudge {
  PipeState* pipe;
  ULONG* flags;
  bool clipCase;  // the buffer has primitives to clip: their facets are judged in object space
  bool ccw;       // GL_CCW is the front face
  bool cullOn;
  ULONG cullMode;
  bool zeroAreaBack;
  bool perspective;
  int judged = 0, removed = 0, front = 0, back = 0;

  explicit FacetJudge(PipeState* p)
      : pipe(p),
        flags(p->inputPointers.flagWords),
        clipCase((p->statusWord & STATUS_CLIP_NEEDED) != 0),
        ccw((p->pipeFlags[2] & PIPE2_FRONT_FACE_CW) == 0),
        cullOn((p->pipeFlags[0] & PIPE0_CULL_FACE) != 0),
        cullMode(p->cullFaceMode),
        zeroAreaBack(p->zeroAreaBackFacing != 0),
        perspective((p->pipeFlags[0] & PIPE0_PERSPECTIVE) != 0) {}

  // Twice the signed window-space area (window y grows downwards).
  float windowArea(LONG a, LONG b, LONG c) const {
    const float* x = pipe->windowPlanes[0];
    const float* y = pipe->windowPlanes[1];
    return (x[b] - x[a]) * (y[c] - y[a]) - (x[c] - x[a]) * (y[b] - y[a]);
  }

  // The same sign from object positions and the viewer, for facets whose
  // window coordinates cannot be trusted (vertices outside the view volume).
  float objectArea(LONG a, LONG b, LONG c) const {
    const float* p = pipe->inputPointers.positionPlanes;
    auto at = [p](int plane, LONG i) { return p[plane * VERTEX_BUFFER_CAPACITY + i]; };
    const float ux = at(PLANE_X, a) - at(PLANE_X, b), uy = at(PLANE_Y, a) - at(PLANE_Y, b),
                uz = at(PLANE_Z, a) - at(PLANE_Z, b);
    const float vx = at(PLANE_X, a) - at(PLANE_X, c), vy = at(PLANE_Y, a) - at(PLANE_Y, c),
                vz = at(PLANE_Z, a) - at(PLANE_Z, c);
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const float* e = pipe->facingReference;
    if (!perspective) return -(nx * e[0] + ny * e[1] + nz * e[2]);
    const float dx = at(PLANE_X, a) * e[3] - e[0], dy = at(PLANE_Y, a) * e[3] - e[1], dz = at(PLANE_Z, a) * e[3] - e[2];
    return -(nx * dx + ny * dy + nz * dz);
  }

  // The facing of facet (a, b, c); `invert` for a strip's every second
  // triangle and a quad strip's second triangle of each quad. A facet of a
  // primitive to clip is judged from its object positions: its vertices'
  // clip marks say so, for the first triangle of a quad too, whose last
  // vertex belongs to the second (window coordinates of a vertex behind the
  // eye are mirrored and would turn the facet round).
  Facing judge(LONG a, LONG b, LONG c, bool invert) {
    constexpr ULONG clipMarks = VERTEX_MARK_CLIP_LAST | VERTEX_MARK_CLIP_COORDS;
    const bool clipped = clipCase && ((flags[a] | flags[b] | flags[c]) & clipMarks) != 0;
    if (clipped && ((flags[a] | flags[b] | flags[c]) & VERTEX_MARK_SKIP) != 0) return Facing::NOT_JUDGED;
    const float d = clipped ? objectArea(a, b, c) : windowArea(a, b, c);
    const bool negative = std::signbit(d) != invert;
    bool isBack = negative != ccw;
    if (zeroAreaBack && d == 0.0f) isBack = true;
    ++judged;
    ++(isBack ? back : front);
    return isBack ? Facing::BACK : Facing::FRONT;
  }

  bool culled(Facing f) const {
    if (!cullOn || f == Facing::NOT_JUDGED) return false;
    if (cullMode == GL_FRONT_AND_BACK) return true;
    return (cullMode == GL_FRONT) == (f == Facing::FRONT);
  }

  // Marks the facet's carrying vertex: back-facing, culled with no trigger.
  void markCarrier(LONG k, Facing f) {
    if (f == Facing::NOT_JUDGED) return;
    if (f == Facing::BACK) flags[k] |= VERTEX_BACK_FACING;
    if (culled(f)) flags[k] |= VERTEX_FACET_CULLED | VERTEX_MARK_NO_TRIGGER;
    if (flags[k] & (VERTEX_FACET_CULLED | VERTEX_MARK_SKIP)) ++removed;
  }

  bool carriesCulled(LONG k) const { return (flags[k] & VERTEX_FACET_CULLED) != 0; }
};

void separateTriangles(FacetJudge& j, LONG g, LONG length) {
  for (LONG t = 0; t + 2 < length; t += 3) {
    const LONG a = g + t, b = a + 1, c = a + 2;
    const Facing f = j.judge(a, b, c, false);
    if (f == Facing::NOT_JUDGED) continue;
    const ULONG marks = (f == Facing::BACK ? VERTEX_BACK_FACING : 0) | (j.culled(f) ? VERTEX_MARK_SKIP : 0);
    j.flags[a] |= marks, j.flags[b] |= marks, j.flags[c] |= marks;
    if (j.flags[c] & VERTEX_MARK_SKIP) ++j.removed;
  }
}

// A vertex whose every facet is culled is skipped: `first` and `last` are the
// carriers of the facets that use vertex i.
void skipWhenAllCulled(FacetJudge& j, LONG i, LONG first, LONG last, LONG step) {
  if (first > last) return;
  for (LONG k = first; k <= last; k += step)
    if (!j.carriesCulled(k)) return;
  j.flags[i] |= VERTEX_MARK_SKIP;
}

void triangleStrip(FacetJudge& j, LONG g, LONG length) {
  const bool reversed = (j.flags[g] & VERTEX_STRIP_REVERSED) != 0;
  for (LONG k = 2; k < length; ++k)
    j.markCarrier(g + k, j.judge(g + k - 2, g + k - 1, g + k, ((k & 1) == 0) == reversed));
  for (LONG i = 0; i < length; ++i) {
    const LONG first = i < 2 ? 2 : i, last = i + 2 < length - 1 ? i + 2 : length - 1;
    skipWhenAllCulled(j, g + i, g + first, g + last, 1);
  }
}

void triangleFan(FacetJudge& j, LONG g, LONG length) {
  if (length < 3) return;
  bool allCulled = true;
  for (LONG k = 1; k + 1 < length; ++k) {
    j.markCarrier(g + k + 1, j.judge(g, g + k, g + k + 1, false));
    allCulled = allCulled && j.carriesCulled(g + k + 1);
  }
  for (LONG k = 2; k + 1 < length; ++k)
    if (j.carriesCulled(g + k) && j.carriesCulled(g + k + 1)) j.flags[g + k] |= VERTEX_MARK_SKIP;
  if (allCulled) {
    j.flags[g] |= VERTEX_MARK_SKIP;
    j.flags[g + 1] |= VERTEX_MARK_SKIP;
    j.flags[g + length - 1] |= VERTEX_MARK_SKIP;
  }
  // The centre is written by the output runs (the clip engine restores it to
  // window 0 after every clipped triangle), except for selection and feedback.
  if (j.clipCase && !(j.pipe->pipeFlags[0] & (PIPE0_SELECTION | PIPE0_FEEDBACK))) j.flags[g] &= ~VERTEX_MARK_CLIP_A;
}

void quads(FacetJudge& j, LONG g, LONG length) {
  for (LONG q = 0; q + 3 < length; q += 4) {
    const LONG p0 = g + q, p1 = p0 + 1, p2 = p0 + 2, p3 = p0 + 3;
    j.markCarrier(p2, j.judge(p0, p1, p2, false));
    j.markCarrier(p3, j.judge(p1, p2, p3, false));
    if (j.carriesCulled(p2) && j.carriesCulled(p3))
      for (LONG i = p0; i <= p3; ++i) j.flags[i] |= VERTEX_MARK_SKIP;
  }
}

void quadStrip(FacetJudge& j, LONG g, LONG length) {
  for (LONG k = 2; k + 1 < length; k += 2) {
    j.markCarrier(g + k, j.judge(g + k - 2, g + k - 1, g + k, false));
    j.markCarrier(g + k + 1, j.judge(g + k - 1, g + k, g + k + 1, true));
  }
  // Vertex i belongs to the quads whose first carrier k lies from i - 1 to
  // i + 2 (k even, the quad k - 2 to k + 1 inside the group).
  for (LONG i = 0; i < length; ++i) {
    LONG first = i - 1, last = i + 2;
    if (first < 2) first = 2;
    if (first & 1) ++first;
    while (last + 1 >= length || (last & 1)) --last;
    if (first > last) continue;
    bool all = true;
    for (LONG k = first; k <= last && all; k += 2) all = j.carriesCulled(g + k) && j.carriesCulled(g + k + 1);
    if (all) j.flags[g + i] |= VERTEX_MARK_SKIP;
  }
}

// ---------------------------------------------------------------------------
// The run list as a layout: what each vertex is to the output engine, and
// where an output run must end although the next vertex could continue it.

enum class Slot : uint8_t { OUTPUT, ROUTED, SKIPPED };

struct RunLayout {
  Slot slot[VERTEX_BUFFER_CAPACITY];
  bool cutBefore[VERTEX_BUFFER_CAPACITY];
  LONG count;

  // Vertices from..to (in order) lie in one output run.
  bool oneRun(LONG from, LONG to) const {
    if (from < 0 || to >= count || from > to) return false;
    for (LONG i = from; i <= to; ++i) {
      if (slot[i] != Slot::OUTPUT) return false;
      if (i > from && cutBefore[i]) return false;
    }
    return true;
  }
};

void layoutFromMarks(const PipeState* pipe, RunLayout& r) {
  const ULONG* flags = pipe->inputPointers.flagWords;
  r.count = static_cast<LONG>(pipe->vertexCount);
  for (LONG i = 0; i < r.count; ++i) {
    r.slot[i] = (flags[i] & VERTEX_MARK_SKIP)     ? Slot::SKIPPED
                : (flags[i] & VERTEX_MARK_CLIP_A) ? Slot::ROUTED
                                                  : Slot::OUTPUT;
    r.cutBefore[i] = false;
  }
  if (pipe->pipeFlags[0] & (PIPE0_TWO_SIDED_DIFFERENT | PIPE0_RUNS_BY_GROUP))
    forEachGroup(pipe, [&](LONG g, LONG) { r.cutBefore[g] = true; });
}

void layoutFromRunList(const PipeState* pipe, RunLayout& r) {
  r.count = static_cast<LONG>(pipe->vertexCount);
  for (LONG i = 0; i < r.count; ++i) r.cutBefore[i] = false;
  LONG i = 0;
  while (i < r.count) {
    const ULONG run = pipe->runList[i];
    const LONG c = static_cast<LONG>(runOutputCount(run)), s = static_cast<LONG>(runSkipCount(run));
    if (c != 0) {
      r.cutBefore[i] = true;
      for (LONG k = i; k < i + c && k < r.count; ++k) r.slot[k] = Slot::OUTPUT;
      i += c;
    } else if (s != 0) {
      for (LONG k = i; k < i + s && k < r.count; ++k) r.slot[k] = Slot::SKIPPED;
      i += s;
    } else {
      r.slot[i++] = Slot::ROUTED;
    }
  }
}

// Where the output run that goes on at `j` ends: the first vertex from j on
// that is not output or starts a run of its own. Eight slots and cut marks
// at a time while they are all output and uncut (both zero).
LONG outputRunEnd(const RunLayout& r, LONG j) {
  static_assert(static_cast<int>(Slot::OUTPUT) == 0 && sizeof(Slot) == 1 && sizeof(bool) == 1);
  constexpr LONG STEP = sizeof(uint64_t);
  while (j + STEP <= r.count) {
    uint64_t slots, cuts;
    std::memcpy(&slots, &r.slot[j], sizeof slots);
    std::memcpy(&cuts, &r.cutBefore[j], sizeof cuts);
    if ((slots | cuts) != 0) break;
    j += STEP;
  }
  while (j < r.count && r.slot[j] == Slot::OUTPUT && !r.cutBefore[j]) ++j;
  return j;
}

// One pass over the layout: a stretch of skipped vertices is one skip run; a
// stretch of vertices up to the next skipped one is what the lighting,
// texture and fog stages process (clip-routed vertices included: the clipper
// needs them), its length added to the word of its first vertex once its end
// is found; within it the output runs, each ending at a cut or at a vertex
// that is not output.
void writeRunList(PipeState* pipe, const RunLayout& r) {
  const LONG n = r.count;
  ULONG* runs = pipe->runList;
  for (LONG i = 0; i <= n; ++i) runs[i] = 0;
  LONG stretch = 0;  // the first vertex of the stretch being processed
  LONG k = 0;
  while (k < n) {
    const Slot slot = r.slot[k];
    LONG j = k + 1;
    if (slot == Slot::SKIPPED) {
      if (stretch < k) runs[stretch] |= static_cast<ULONG>(k - stretch);
      while (j < n && r.slot[j] == Slot::SKIPPED) ++j;
      runs[k] = runWord(0, 0, static_cast<ULONG>(j - k));
      stretch = j;
    } else if (slot == Slot::OUTPUT) {
      j = outputRunEnd(r, j);
      runs[k] |= runWord(0, static_cast<ULONG>(j - k), 0);
    }
    k = j;
  }
  if (stretch < n) runs[stretch] |= static_cast<ULONG>(n - stretch);
}

// ---------------------------------------------------------------------------
// Two-pass two-sided lighting.

bool isBack(const ULONG* flags, LONG k) { return (flags[k] & VERTEX_BACK_FACING) != 0; }

void markUse(ULONG* flags, LONG i, bool back) {
  if (!(flags[i] & VERTEX_MARK_SKIP)) flags[i] |= back ? VERTEX_USED_BACK : VERTEX_USED_FRONT;
}

// Every vertex of a visible facet takes the facet's facing as a usage mark.
void usageMarks(PipeState* pipe) {
  ULONG* flags = pipe->inputPointers.flagWords;
  const ULONG mode = pipe->primitiveMode;
  auto facet = [&](LONG a, LONG b, LONG c, LONG carrier) {
    if (flags[carrier] & (VERTEX_FACET_CULLED | VERTEX_MARK_SKIP)) return;
    const bool back = isBack(flags, carrier);
    markUse(flags, a, back), markUse(flags, b, back), markUse(flags, c, back);
  };
  forEachGroup(pipe, [&](LONG g, LONG length) {
    switch (mode) {
      case MODE_TRIANGLES:
        for (LONG t = 0; t + 2 < length; t += 3) facet(g + t, g + t + 1, g + t + 2, g + t + 2);
        break;
      case MODE_TRIANGLE_STRIP:
        for (LONG k = 2; k < length; ++k) facet(g + k - 2, g + k - 1, g + k, g + k);
        break;
      case MODE_TRIANGLE_FAN:
      case MODE_POLYGON:
        for (LONG k = 1; k + 1 < length; ++k) facet(g, g + k, g + k + 1, g + k + 1);
        break;
      case MODE_QUADS:
        // The board draws a quad as (P0, P1, P2) and (P0, P2, P3).
        for (LONG q = 0; q + 3 < length; q += 4) {
          facet(g + q, g + q + 1, g + q + 2, g + q + 2);
          facet(g + q, g + q + 2, g + q + 3, g + q + 3);
        }
        break;
      case MODE_QUAD_STRIP:
        for (LONG k = 2; k + 1 < length; k += 2) {
          facet(g + k - 2, g + k - 1, g + k, g + k);
          facet(g + k - 1, g + k, g + k + 1, g + k + 1);
        }
        break;
      default: break;
    }
  });
}

// A facet drawn by the clip engine, which picks its own facing's colours.
void routeThroughClipper(ULONG* flags, RunLayout& r, const LONG* first, int firstCount, LONG last, ULONG firstMark) {
  for (int k = 0; k < firstCount; ++k) flags[first[k]] |= firstMark;
  flags[last] |= VERTEX_MARK_CLIP_COORDS | VERTEX_MARK_CLIP_LAST | VERTEX_MARK_CLIP_A;
  r.slot[last] = Slot::ROUTED;
}

constexpr ULONG ROUTED_MARKS = VERTEX_MARK_CLIP_COORDS | VERTEX_MARK_CLIP_A;

// No output run mixes facings: runs are cut where the facing changes, and a
// facet that cannot start a run of its own goes through the clip engine.
void splitRuns(PipeState* pipe, RunLayout& r) {
  ULONG* flags = pipe->inputPointers.flagWords;
  const ULONG mode = pipe->primitiveMode;
  auto visible = [&](LONG k) { return !(flags[k] & (VERTEX_FACET_CULLED | VERTEX_MARK_SKIP)); };
  forEachGroup(pipe, [&](LONG g, LONG length) {
    switch (mode) {
      case MODE_TRIANGLES: {
        LONG previous = -1;
        for (LONG t = 0; t + 2 < length; t += 3) {
          const LONG a = g + t, c = a + 2;
          if (!r.oneRun(a, c) || !visible(c)) continue;
          if (previous >= 0 && r.oneRun(previous, a) && isBack(flags, previous) != isBack(flags, c))
            r.cutBefore[a] = true;
          previous = c;
        }
        break;
      }
      case MODE_QUADS: {
        LONG previous = -1;
        for (LONG q = 0; q + 3 < length; q += 4) {
          const LONG p0 = g + q, p2 = p0 + 2, p3 = p0 + 3;
          if (!r.oneRun(p0, p3)) continue;
          if (visible(p2) && visible(p3) && isBack(flags, p2) != isBack(flags, p3)) {
            const LONG own[3] = {p0, p0 + 1, p2};
            routeThroughClipper(flags, r, own, 3, p3, ROUTED_MARKS);
            for (LONG i = p0; i < p3; ++i) r.slot[i] = Slot::ROUTED;
            previous = -1;
            continue;
          }
          const LONG decider = visible(p2) ? p2 : p3;
          if (previous >= 0 && r.oneRun(previous, p0) && isBack(flags, previous) != isBack(flags, decider))
            r.cutBefore[p0] = true;
          previous = decider;
        }
        break;
      }
      case MODE_TRIANGLE_STRIP:
      case MODE_TRIANGLE_FAN:
      case MODE_POLYGON: {
        const bool strip = mode == MODE_TRIANGLE_STRIP;
        LONG previous = -1;
        for (LONG k = 2; k < length; ++k) {
          const LONG c = g + k;
          if (r.slot[c] != Slot::OUTPUT || !visible(c)) continue;
          if (previous >= 0 && r.oneRun(previous, c) && isBack(flags, previous) != isBack(flags, c)) {
            const LONG own[2] = {strip ? c - 2 : g, c - 1};
            routeThroughClipper(flags, r, own, 2, c, ROUTED_MARKS);
            previous = c;
            continue;
          }
          previous = c;
        }
        break;
      }
      case MODE_QUAD_STRIP: {
        LONG previous = -1;
        for (LONG k = 2; k + 1 < length; k += 2) {
          const LONG c = g + k, d = c + 1;
          if (!r.oneRun(c, d)) continue;
          const bool disagree = visible(c) && visible(d) && isBack(flags, c) != isBack(flags, d);
          const LONG decider = visible(c) ? c : d;
          const bool changed =
              previous >= 0 && r.oneRun(previous, c) && isBack(flags, previous) != isBack(flags, decider);
          if (disagree || changed) {
            flags[c - 2] |= VERTEX_MARK_CLIP_COORDS;
            flags[c - 1] |= VERTEX_MARK_CLIP_COORDS;
            flags[c] |= ROUTED_MARKS;
            r.slot[c] = Slot::ROUTED;
            flags[d] |= VERTEX_MARK_CLIP_COORDS | VERTEX_MARK_CLIP_LAST | VERTEX_MARK_CLIP_A;
            r.slot[d] = Slot::ROUTED;
            previous = -1;
            continue;
          }
          previous = decider;
        }
        break;
      }
      default: break;
    }
  });
}

// Runs of vertices with and without a usage mark, over the whole buffer.
void buildLightingRuns(PipeState* pipe) {
  const ULONG* flags = pipe->inputPointers.flagWords;
  const LONG n = static_cast<LONG>(pipe->vertexCount);
  for (LONG i = 0; i <= n; ++i) pipe->lightingRuns[i] = 0;
  auto runs = [&](ULONG mark, int usedShift, int unusedShift) {
    LONG i = 0;
    while (i < n) {
      const bool used = (flags[i] & mark) != 0;
      LONG j = i + 1;
      while (j < n && ((flags[j] & mark) != 0) == used) ++j;
      pipe->lightingRuns[i] |= static_cast<ULONG>(j - i) << (used ? usedShift : unusedShift);
      i = j;
    }
  };
  runs(VERTEX_USED_FRONT, 0, LIGHT_RUN_FRONT_UNUSED_SHIFT);
  runs(VERTEX_USED_BACK, LIGHT_RUN_BACK_USED_SHIFT, LIGHT_RUN_BACK_UNUSED_SHIFT);
}

}  // namespace

void warpfCalculateFacetDirections(PipeState* pipe) {
  const ULONG mode = pipe->primitiveMode;
  if (mode < MODE_TRIANGLES || mode > MODE_POLYGON) return;
  FacetJudge j(pipe);
  forEachGroup(pipe, [&](LONG g, LONG length) {
    switch (mode) {
      case MODE_TRIANGLES: separateTriangles(j, g, length); break;
      case MODE_TRIANGLE_STRIP: triangleStrip(j, g, length); break;
      case MODE_TRIANGLE_FAN:
      case MODE_POLYGON: triangleFan(j, g, length); break;
      case MODE_QUADS: quads(j, g, length); break;
      case MODE_QUAD_STRIP: quadStrip(j, g, length); break;
      default: break;
    }
  });
  if (j.removed != 0) pipe->statusWord |= STATUS_CLIP_NEEDED;
  if (j.judged != 0 && j.removed == j.judged && j.cullOn) pipe->statusWord |= STATUS_ALL_CULLED;
  if (j.front != 0 && j.back != 0) {
    pipe->statusWord |= STATUS_MIXED_FACING;
    if (j.cullOn) pipe->statusWord |= STATUS_CLIP_NEEDED;
  }
}

void warpfResetVertexCounters(PipeState* pipe) {
  RunLayout layout;
  layoutFromMarks(pipe, layout);
  writeRunList(pipe, layout);
  if (pipe->pipeFlags[0] & PIPE0_TWO_SIDED_DIFFERENT) {
    warpfSetupVertFlagsFor2SidedLights(pipe);
    const ULONG* flags = pipe->inputPointers.flagWords;
    for (LONG i = 0; i < static_cast<LONG>(pipe->vertexCount); ++i)
      if (flags[i] & VERTEX_MARK_CLIP_COORDS) warpfTransformForClip(pipe, i);
  }
}

void warpfSetupVertFlagsFor2SidedLights(PipeState* pipe) {
  const ULONG mode = pipe->primitiveMode;
  if (mode >= MODE_TRIANGLES && mode <= MODE_POLYGON) {
    usageMarks(pipe);
    RunLayout layout;
    layoutFromRunList(pipe, layout);
    splitRuns(pipe, layout);
    writeRunList(pipe, layout);
  }
  buildLightingRuns(pipe);
}
