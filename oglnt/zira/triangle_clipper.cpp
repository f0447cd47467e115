#include "oglnt/zira/triangle_clipper.h"

#include "oglnt/zira/clipping_stage.h"
#include "oglnt/zira/output_engine.h"

namespace {

// A point of the triangle in its parameters: a·P0 + b·P1 + (1 - a - b)·P2.
void setParameters(ClipVertex* r, double a, double b) {
  r->t0 = a;
  r->t1 = b;
}

}  // namespace

void warpfClipAgainstPlane(PipeState* pipe, ClipVertex** ring, ClipVertex** poolPosition, double P, double Q,
                           double R) {
  ClipVertex* head = *ring;
  auto value = [P, Q, R](const ClipVertex* n) { return P * n->t0 + Q * n->t1 + R; };
  // A value that is not a number counts as outside.
  auto inside = [&](const ClipVertex* n) { return value(n) >= 0.0; };
  bool anyInside = false, anyOutside = false;
  const ClipVertex* n = head;
  do {
    (inside(n) ? anyInside : anyOutside) = true;
    n = n->next;
  } while (n != head);
  if (!anyOutside) return;
  if (!anyInside || *poolPosition >= pipe->clipPool + CLIP_POOL_RECORDS) {
    *ring = nullptr;
    return;
  }
  // The ring is convex: one run of inside records, one of outside records.
  ClipVertex* O = head;
  while (inside(O) || !inside(O->next)) O = O->next;
  ClipVertex* I = O->next;
  ClipVertex* L = I;
  while (inside(L->next)) L = L->next;
  ClipVertex* X = L->next;

  ClipVertex* M = (*poolPosition)++;
  const double vI = value(I), vO = value(O);
  const double tM = vI / (vI - vO);
  setParameters(M, I->t0 + tM * (O->t0 - I->t0), I->t1 + tM * (O->t1 - I->t1));
  M->origin = CLIP_VERTEX_MADE;

  const double vX = value(X), vL = value(L);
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

  // A record the planes make carries the facet's facing and no edge marks;
  // the records are taken in pool order, so those from the own ones to the
  // next free one are all that the ring can hold.
  auto cut = [&](double d0, double d1, double d2) {
    ClipVertex* const fresh = next;
    warpfClipAgainstPlane(pipe, &ring, &next, d0 - d2, d1 - d2, d2);
    for (ClipVertex* r = fresh; r < next; ++r) r->flags = facing;
    return ring != nullptr;
  };
  const ClipCoordinate* c = pipe->clipCoordinates;
  ULONG wanted = marks;
  for (int p = 0; p < VIEW_PLANE_COUNT; ++p) {
    const ULONG ask = p == VIEW_PLANE_NEAR ? nearPlaneOutcodes(perspective) : kViewPlaneOutcode[p];
    if (!(wanted & ask)) continue;
    const ClipVertex* before = next;
    if (!cut(viewPlaneValue<double>(pipe, p, c[i0], perspective), viewPlaneValue<double>(pipe, p, c[i1], perspective),
             viewPlaneValue<double>(pipe, p, c[i2], perspective)))
      return nullptr;
    // Behind the eye the side outcodes mean nothing: once the near plane has
    // cut, every side plane is taken.
    if (p == VIEW_PLANE_NEAR && next != before) wanted |= VIEW_SIDE_PLANES;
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

void warpfInterpolateTriangleRing(PipeState* pipe, ClipVertex* ring, LONG i0, LONG i1, LONG i2, LONG provoking) {
  const ULONG f0 = pipe->pipeFlags[0];
  const bool perspective = (f0 & PIPE0_PERSPECTIVE) != 0;
  const bool flat = (f0 & PIPE0_FLAT_SHADING) != 0;
  const bool back = (f0 & PIPE0_TWO_SIDED_DIFFERENT) && (pipe->inputPointers.flagWords[i2] & VERTEX_BACK_FACING);
  const LONG own[3] = {i0, i1, i2};
  const float* colors[3] = {clipColorOf(pipe, i0, back), clipColorOf(pipe, i1, back), clipColorOf(pipe, i2, back)};
  const float* flatColor = clipColorOf(pipe, provoking, back);
  const ClipCoordinate* c = pipe->clipCoordinates;
  const float(*tex)[VERTEX_BUFFER_CAPACITY] = pipe->texturePlanes;
  const float* fog = pipe->fogFactors;
  const ULONG triangle = pipe->triggerTemplate[TRIGGER_TRIANGLE];

  ClipVertex* r = ring;
  int k = 0;
  do {
    if (r->origin < CLIP_POOL_OWN) {
      const LONG i = own[r->origin];
      r->x = pipe->windowPlanes[0][i];
      r->y = pipe->windowPlanes[1][i];
      r->z = pipe->windowPlanes[2][i];
      const float* rgba = flat ? flatColor : colors[r->origin];
      r->red = rgba[0], r->green = rgba[1], r->blue = rgba[2], r->alpha = rgba[3];
      r->fog = fog[i];
      r->u = tex[0][i];
      r->v = tex[1][i];
    } else {
      const double w0 = r->t0, w1 = r->t1, w2 = 1.0 - r->t0 - r->t1;
      r->w0 = w0, r->w1 = w1, r->w2 = w2;
      auto mix = [&](double v0, double v1, double v2) { return w0 * v0 + w1 * v1 + w2 * v2; };
      const double X = mix(c[i0].x, c[i1].x, c[i2].x), Y = mix(c[i0].y, c[i1].y, c[i2].y);
      if (perspective) {
        const double W = mix(c[i0].w, c[i1].w, c[i2].w);
        r->x = static_cast<float>(X / W);
        r->y = static_cast<float>(Y / W);
        r->z = static_cast<float>(W * pipe->depthScale + pipe->depthOffset);
      } else {
        r->x = static_cast<float>(X);
        r->y = static_cast<float>(Y);
        r->z = static_cast<float>(mix(c[i0].z, c[i1].z, c[i2].z));
      }
      if (flat) {
        r->red = flatColor[0], r->green = flatColor[1], r->blue = flatColor[2], r->alpha = flatColor[3];
      } else {
        float* out[4] = {&r->red, &r->green, &r->blue, &r->alpha};
        for (int j = 0; j < 4; ++j) *out[j] = static_cast<float>(mix(colors[0][j], colors[1][j], colors[2][j]));
      }
      r->fog = static_cast<float>(mix(fog[i0], fog[i1], fog[i2]));
      r->u = static_cast<float>(mix(tex[0][i0], tex[0][i1], tex[0][i2]));
      r->v = static_cast<float>(mix(tex[1][i0], tex[1][i1], tex[1][i2]));
    }
    r->k = tex[2][i2];
    // The ring goes out as a fan: the first two records fill windows 0 and
    // 1, every further one alternates between windows 1 and 2 and draws.
    const int window = k == 0 ? 0 : (k == 1 || (k & 1)) ? 1 : 2;
    r->windowAddress = pipe->vertexWindows[window];
    r->trigger = k < 2 ? 0 : triangle;
    r = r->next;
    ++k;
  } while (r != ring);
}
