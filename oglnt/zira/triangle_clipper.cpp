#include "oglnt/zira/triangle_clipper.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "oglnt/zira/clipping_stage.h"
#include "oglnt/zira/output_engine.h"

namespace {

// The weights of the triangle's three vertices at a record made by clipping.
struct Weights {
  double w0, w1, w2;
};

// The value at the record of one attribute the vertices hold as v0, v1, v2.
double mix(const Weights& w, double v0, double v1, double v2) { return w.w0 * v0 + w.w1 * v1 + w.w2 * v2; }

// Two neighbouring attributes at once: out[j] is the mix of v0[j], v1[j],
// v2[j]. With SSE2 each lane makes the scalar mix's operations in its order.
void mixTwo(const Weights& w, const float* v0, const float* v1, const float* v2, double out[2]) {
#if defined(__SSE2__)
  auto load = [](const float* v) {
    return _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(v)));
  };
  const __m128d m =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(w.w0), load(v0)), _mm_mul_pd(_mm_set1_pd(w.w1), load(v1))),
                 _mm_mul_pd(_mm_set1_pd(w.w2), load(v2)));
  _mm_storeu_pd(out, m);
#else
  out[0] = mix(w, v0[0], v1[0], v2[0]);
  out[1] = mix(w, v0[1], v1[1], v2[1]);
#endif
}

// One attribute from each of two arrays at once: out[0] is the mix of a[i0],
// a[i1], a[i2], out[1] the mix of b[i0], b[i1], b[i2], each lane making the
// scalar mix's operations in its order. Kept inline: the compiler would
// otherwise make a call of it for every new record.
[[gnu::always_inline]] inline void mixApart(const Weights& w, const float* a, const float* b, LONG i0, LONG i1, LONG i2,
                                            double out[2]) {
#if defined(__SSE2__)
  auto load = [a, b](LONG i) { return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(a + i), _mm_load_ss(b + i))); };
  const __m128d m =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(w.w0), load(i0)), _mm_mul_pd(_mm_set1_pd(w.w1), load(i1))),
                 _mm_mul_pd(_mm_set1_pd(w.w2), load(i2)));
  _mm_storeu_pd(out, m);
#else
  out[0] = mix(w, a[i0], a[i1], a[i2]);
  out[1] = mix(w, b[i0], b[i1], b[i2]);
#endif
}

// The view planes whose outcode bits are set, as bit p for plane p: the six
// outcode bits turned round so that the near and far planes' come first.
constexpr ULONG OUTCODE_SHIFT = 24;  // of the lowest plane bit
constexpr ULONG planeBits(ULONG outcodes) {
  const ULONG b = (outcodes & OUTCODE_PLANES) >> OUTCODE_SHIFT;
  return ((b >> 4) | (b << 2)) & ((1u << VIEW_PLANE_COUNT) - 1);
}
constexpr bool planeBitsFollowThePlanes() {
  for (int p = 0; p < VIEW_PLANE_COUNT; ++p)
    if (planeBits(kViewPlaneOutcode[p]) != 1u << p) return false;
  return planeBits(OUTCODE_PLANES) == (1u << VIEW_PLANE_COUNT) - 1;
}
static_assert(planeBitsFollowThePlanes());

// A point of the triangle in its parameters: a·P0 + b·P1 + (1 - a - b)·P2.
void setParameters(ClipVertex* r, double a, double b) {
  r->t0 = a;
  r->t1 = b;
}

}  // namespace

void warpfClipAgainstPlane(PipeState* pipe, ClipVertex** ring, ClipVertex** poolPosition, double P, double Q,
                           double R) {
  // The ring's records in ring order from the head, each with its value,
  // made once. Every record comes from the pool, so the pool bounds the ring.
  ClipVertex* node[CLIP_POOL_RECORDS];
  double value[CLIP_POOL_RECORDS];
  int count = 0;
  bool anyInside = false, anyOutside = false;
  ClipVertex* n = *ring;
  do {
    node[count] = n;
    value[count] = P * n->t0 + Q * n->t1 + R;
    // A value that is not a number counts as outside.
    (value[count] >= 0.0 ? anyInside : anyOutside) = true;
    ++count;
    n = n->next;
  } while (n != *ring && count < CLIP_POOL_RECORDS);
  if (!anyOutside) return;
  if (!anyInside || *poolPosition >= pipe->clipPool + CLIP_POOL_RECORDS) {
    *ring = nullptr;
    return;
  }
  auto inside = [&](int k) { return value[k] >= 0.0; };
  auto after = [count](int k) { return k + 1 == count ? 0 : k + 1; };
  // The ring is convex: one run of inside records, one of outside records.
  int o = 0;
  while (inside(o) || !inside(after(o))) o = after(o);
  const int i = after(o);
  int l = i;
  while (inside(after(l))) l = after(l);
  const int x = after(l);
  ClipVertex* const O = node[o];
  ClipVertex* const I = node[i];
  ClipVertex* const L = node[l];
  ClipVertex* const X = node[x];

  ClipVertex* M = (*poolPosition)++;
  const double vI = value[i], vO = value[o];
  const double tM = vI / (vI - vO);
  setParameters(M, I->t0 + tM * (O->t0 - I->t0), I->t1 + tM * (O->t1 - I->t1));
  M->origin = CLIP_VERTEX_MADE;

  const double vX = value[x], vL = value[l];
  const double tX = vX / (vX - vL);
  setParameters(X, X->t0 + tX * (L->t0 - X->t0), X->t1 + tX * (L->t1 - X->t1));
  X->origin = CLIP_VERTEX_MADE;

  L->next = X;
  X->previous = L;
  X->next = M;
  M->previous = X;
  M->next = I;
  I->previous = M;
  *ring = M;
}

ClipVertex* warpfClipTriangleRing(PipeState* pipe, const ULONG edgeMarks[3], LONG i0, LONG i1, LONG i2) {
  const ULONG* flags = pipe->inputPointers.flagWords;
  const bool perspective = (pipe->pipeFlags[0] & PIPE0_PERSPECTIVE) != 0;
  const ULONG marks = flags[i0] | flags[i1] | flags[i2];
  // A vertex whose w was kept without a division has no clip-space W with an
  // orthographic projection: such a triangle is not drawn.
  if (!perspective && (marks & OUTCODE_W_SMALL)) return nullptr;

  ClipVertex* pool = pipe->clipPool;
  const ULONG facing = flags[i2] & VERTEX_BACK_FACING;
  ClipVertex* const p0 = &pool[0];
  ClipVertex* const p1 = &pool[1];
  ClipVertex* const p2 = &pool[2];
  setParameters(p0, 1.0, 0.0);
  setParameters(p1, 0.0, 1.0);
  setParameters(p2, 0.0, 0.0);
  p0->origin = 0, p1->origin = 1, p2->origin = 2;
  p0->flags = facing | (edgeMarks[0] & CLIP_EDGE_MARKS);
  p1->flags = facing | (edgeMarks[1] & CLIP_EDGE_MARKS);
  p2->flags = facing | (edgeMarks[2] & CLIP_EDGE_MARKS);
  p0->next = p1, p1->next = p2, p2->next = p0;
  p0->previous = p2, p1->previous = p0, p2->previous = p1;
  ClipVertex* ring = p0;
  ClipVertex* next = &pool[CLIP_POOL_OWN];

  // A record a plane takes from the pool carries the facet's facing and no
  // edge marks: it gets them as soon as the cut that took it is done.
  auto cut = [&](double d0, double d1, double d2) {
    ClipVertex* const fresh = next;
    warpfClipAgainstPlane(pipe, &ring, &next, d0 - d2, d1 - d2, d2);
    for (ClipVertex* r = fresh; r < next; ++r) r->flags = facing;
    return ring != nullptr;
  };
  const ClipCoordinate* const own[3] = {&pipe->clipCoordinates[i0], &pipe->clipCoordinates[i1],
                                        &pipe->clipCoordinates[i2]};
  // The planes the outcodes ask for, taken in plane order.
  ULONG pending = planeBits(marks);
  if (marks & nearPlaneOutcodes(perspective)) pending |= 1u << VIEW_PLANE_NEAR;
  while (pending != 0) {
    const int p = __builtin_ctz(pending);
    pending &= pending - 1;
    const ClipVertex* before = next;
    double d[3];
    viewPlaneValues(pipe, p, own, perspective, d);
    if (!cut(d[0], d[1], d[2])) return nullptr;
    // Behind the eye the side outcodes mean nothing: once the near plane has
    // cut, every side plane is taken (they all come after it).
    if (p == VIEW_PLANE_NEAR && next != before) pending |= planeBits(VIEW_SIDE_PLANES);
  }
  if (marks & VERTEX_USER_PLANES) {
    for (int u = 0; u < USER_CLIP_PLANES && pipe->userPlanes[u].enabled; ++u) {
      const UserClipPlane& plane = pipe->userPlanes[u];
      if (!cut(userPlaneValue<double>(pipe, plane, i0), userPlaneValue<double>(pipe, plane, i1),
               userPlaneValue<double>(pipe, plane, i2)))
        return nullptr;
    }
  }
  return ring;
}

namespace {

// The records' attributes with the projection and the shading fixed for the
// whole ring.
template <bool Perspective, bool Flat>
void interpolateRing(PipeState* pipe, ClipVertex* ring, LONG i0, LONG i1, LONG i2, LONG provoking) {
  const bool back =
      (pipe->pipeFlags[0] & PIPE0_TWO_SIDED_DIFFERENT) && (pipe->inputPointers.flagWords[i2] & VERTEX_BACK_FACING);
  const LONG own[3] = {i0, i1, i2};
  const float* colors[3] = {clipColorOf(pipe, i0, back), clipColorOf(pipe, i1, back), clipColorOf(pipe, i2, back)};
  const float* flatColor = clipColorOf(pipe, provoking, back);
  const ClipCoordinate* c = pipe->clipCoordinates;
  const float(*tex)[VERTEX_BUFFER_CAPACITY] = pipe->texturePlanes;
  const float* fog = pipe->fogFactors;
  const float k = tex[2][i2];
  const ULONG triangle = pipe->triggerTemplate[TRIGGER_TRIANGLE];
  const ULONG window0 = pipe->vertexWindows[0], window1 = pipe->vertexWindows[1], window2 = pipe->vertexWindows[2];

  // The ring goes out as a fan: the first two records fill windows 0 and 1,
  // every further one alternates between windows 1 and 2 and draws.
  ring->windowAddress = window0;
  ring->trigger = 0;
  ring->next->windowAddress = window1;
  ring->next->trigger = 0;
  ClipVertex* r = ring;
  int index = 0;
  do {
    if (index >= 2) {
      r->windowAddress = (index & 1) ? window1 : window2;
      r->trigger = triangle;
    }
    if (r->origin < CLIP_POOL_OWN) {
      const LONG i = own[r->origin];
      r->x = pipe->windowPlanes[0][i];
      r->y = pipe->windowPlanes[1][i];
      r->z = pipe->windowPlanes[2][i];
      const float* rgba = Flat ? flatColor : colors[r->origin];
      r->red = rgba[0], r->green = rgba[1], r->blue = rgba[2], r->alpha = rgba[3];
      r->fog = fog[i];
      r->u = tex[0][i];
      r->v = tex[1][i];
    } else {
      const Weights w{r->t0, r->t1, 1.0 - r->t0 - r->t1};
      r->w0 = w.w0, r->w1 = w.w1, r->w2 = w.w2;
      double xy[2], zw[2];
      mixTwo(w, &c[i0].x, &c[i1].x, &c[i2].x, xy);
      mixTwo(w, &c[i0].z, &c[i1].z, &c[i2].z, zw);
      if (Perspective) {
        const double W = zw[1];
        r->x = static_cast<float>(xy[0] / W);
        r->y = static_cast<float>(xy[1] / W);
        r->z = static_cast<float>(W * pipe->depthScale + pipe->depthOffset);
      } else {
        r->x = static_cast<float>(xy[0]);
        r->y = static_cast<float>(xy[1]);
        r->z = static_cast<float>(zw[0]);
      }
      if (Flat) {
        r->red = flatColor[0], r->green = flatColor[1], r->blue = flatColor[2], r->alpha = flatColor[3];
      } else {
        double rg[2], ba[2];
        mixTwo(w, &colors[0][0], &colors[1][0], &colors[2][0], rg);
        mixTwo(w, &colors[0][2], &colors[1][2], &colors[2][2], ba);
        r->red = static_cast<float>(rg[0]), r->green = static_cast<float>(rg[1]);
        r->blue = static_cast<float>(ba[0]), r->alpha = static_cast<float>(ba[1]);
      }
      r->fog = static_cast<float>(mix(w, fog[i0], fog[i1], fog[i2]));
      double uv[2];
      mixApart(w, tex[0], tex[1], i0, i1, i2, uv);
      r->u = static_cast<float>(uv[0]);
      r->v = static_cast<float>(uv[1]);
    }
    r->k = k;
    r = r->next;
    ++index;
  } while (r != ring);
}

}  // namespace

void warpfInterpolateTriangleRing(PipeState* pipe, ClipVertex* ring, LONG i0, LONG i1, LONG i2, LONG provoking) {
  const ULONG f0 = pipe->pipeFlags[0];
  const bool perspective = (f0 & PIPE0_PERSPECTIVE) != 0;
  const bool flat = (f0 & PIPE0_FLAT_SHADING) != 0;
  if (perspective)
    flat ? interpolateRing<true, true>(pipe, ring, i0, i1, i2, provoking)
         : interpolateRing<true, false>(pipe, ring, i0, i1, i2, provoking);
  else
    flat ? interpolateRing<false, true>(pipe, ring, i0, i1, i2, provoking)
         : interpolateRing<false, false>(pipe, ring, i0, i1, i2, provoking);
}
