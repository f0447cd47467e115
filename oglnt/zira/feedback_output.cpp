/*
 * Turns processed primitives into GL feedback tokens and vertex records. Unclipped slices are
 * split into points, lines and facets by the primitive walker, while clipped primitives arrive as
 * a linked ring and are followed record by record. Both paths write a token first, then the
 * vertices, and end in the same store, which shares one write position and one overflow byte. The
 * last function carries the context's feedback and selection state over to the pipe state and
 * decides whether output restarts or continues.
 */
#include "oglnt/zira/feedback_output.h"

#include "oglnt/gl_context.h"
#include "oglnt/zira/clipping_stage.h"
#include "oglnt/zira/feedback_primitives.h"
#include "oglnt/zira/feedback_values.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipe_state.h"

namespace {

// A null record drops the value silently. The check is made per float, not per vertex, so a
// seven-float vertex with three floats of room leaves three values in the buffer before overflow
// is set.
void guardedStore(FeedbackRecord* r, GLfloat value) {
  if (r == nullptr || r->overflow) return;
  if (r->buffer == nullptr || r->writePosition == nullptr || r->writePosition >= r->buffer + r->size) {
    r->overflow = 1;
    return;
  }
  *r->writePosition++ = value;
}

// GL_3D_COLOR and both texture types pass this test.
bool carriesColor(GLenum type) { return type != GL_2D && type != GL_3D; }
bool carriesTexture(GLenum type) { return type == GL_3D_COLOR_TEXTURE || type == GL_4D_COLOR_TEXTURE; }

// The type fixes the record length: 2 floats for GL_2D, 3 for GL_3D, 7 for GL_3D_COLOR, 11 for
// GL_3D_COLOR_TEXTURE and 12 for GL_4D_COLOR_TEXTURE, the only one with w.
void writeVertex(PipeState* pipe, const FeedbackValues& v) {
  FeedbackRecord* r = pipe->feedbackRecord;
  const GLenum type = r != nullptr ? r->type : GL_2D;
  guardedStore(r, v.x);
  guardedStore(r, v.y);
  if (type != GL_2D) guardedStore(r, v.z);
  if (type == GL_4D_COLOR_TEXTURE) guardedStore(r, v.w);
  if (carriesColor(type))
    for (float c : v.rgba) guardedStore(r, c);
  if (carriesTexture(type))
    for (float t : v.texture) guardedStore(r, t);
}

void writeBufferVertex(PipeState* pipe, LONG i, bool back, LONG colorFrom) {
  writeVertex(pipe, feedbackValuesOf(pipe, i, back, colorFrom));
}

// With flat shading a polygon takes the colour of its first vertex.
LONG polygonColorVertex(const PipeState* pipe, LONG i) {
  const bool flat = (pipe->pipeFlags[0] & PIPE0_FLAT_SHADING) && pipe->primitiveMode == GL_POLYGON;
  return flat ? warpfFindVertexZero(pipe, i) : i;
}

// Without the two-sided flag a back-facing facet still reports its front colours; its polygon mode
// is chosen separately.
bool facetBack(const PipeState* pipe, LONG carrier) {
  return (pipe->pipeFlags[0] & PIPE0_TWO_SIDED_DIFFERENT) &&
         (pipe->inputPointers.flagWords[carrier] & VERTEX_BACK_FACING);
}

// The caller owns outlineStarted because one outline can span several facets. A quad's first facet
// writes a reset token and a line token; its second, which does not start a polygon, goes on with
// line tokens.
void facetFeedback(PipeState* pipe, const FeedbackFacet& f, bool& outlineStarted) {
  const bool back = facetBack(pipe, f.carrier);
  const ULONG faceMode = feedbackFaceMode(pipe, f.carrier);
  if (f.polygonStart) outlineStarted = false;
  if (faceMode == GL_POINT) {
    for (int k = 0; k < 3; ++k) {
      // Bit k belongs to the edge that starts at v[k], so shared corners are not repeated: a
      // quad's facets (q0, q1, q2) and (q2, q3, q0), each with boundary 3, give q0, q1, then q2,
      // q3.
      if (!(f.boundary & (1u << k))) continue;
      warpfFeedbackTag(pipe, FEEDBACK_POINT_TOKEN);
      writeBufferVertex(pipe, f.v[k], back, polygonColorVertex(pipe, f.v[k]));
    }
  } else if (faceMode == GL_LINE) {
    for (int k = 0; k < 3; ++k) {
      if (!(f.boundary & (1u << k))) continue;
      const LONG a = f.v[k], b = f.v[(k + 1) % 3];
      warpfFeedbackTag(pipe, outlineStarted ? FEEDBACK_LINE_TOKEN : FEEDBACK_LINE_RESET_TOKEN);
      outlineStarted = true;
      writeBufferVertex(pipe, a, back, polygonColorVertex(pipe, a));
      writeBufferVertex(pipe, b, back, polygonColorVertex(pipe, b));
    }
  } else {
    // Filled facets ignore the boundary bits: each triangle is its own polygon of three vertices,
    // so an unculled quad gives two.
    warpfFeedbackTag(pipe, FEEDBACK_POLYGON_TOKEN);
    warpfFeedbackTag(pipe, 3.0f);
    for (LONG i : f.v) writeBufferVertex(pipe, i, back, polygonColorVertex(pipe, i));
  }
}

}  // namespace

void warpfFeedbackTag(PipeState* pipe, GLfloat value) { guardedStore(pipe->feedbackRecord, value); }

void ziraFeedbackRasterPos(PipeState* pipe, const RasterPosFeedback& raster) {
  FeedbackValues v{};
  v.x = feedbackWindowX(pipe, raster.windowX);
  v.y = feedbackWindowY(pipe, raster.windowY);
  v.z = raster.windowZ;
  v.w = raster.clipW;
  for (int c = 0; c < 4; ++c) {
    v.rgba[c] = feedbackColor(raster.color[c]);
    v.texture[c] = raster.texture[c];
  }
  writeVertex(pipe, v);
}

void warpfFeedback(PipeState* pipe, LONG index, const float* rgba) {
  // Position and texture come from the buffer vertex; its front colour is then replaced by the
  // caller's.
  FeedbackValues v = feedbackValuesOf(pipe, index, false, index);
  for (int c = 0; c < 4; ++c) v.rgba[c] = feedbackColor(rgba[c]);
  writeVertex(pipe, v);
}

void warpfProcessFeedback(PipeState* pipe, LONG first, LONG count) {
  // The rewind must come before the walk, or the first primitives would land at the old position.
  // Clearing the bit lets later slices append.
  if (pipe->pipeFlags[2] & PIPE2_NEW_FEEDBACK_BUFFER) {
    if (pipe->feedbackRecord != nullptr) pipe->feedbackRecord->writePosition = pipe->feedbackRecord->buffer;
    pipe->pipeFlags[2] &= ~PIPE2_NEW_FEEDBACK_BUFFER;
  }
  bool outlineStarted = false;
  walkFeedbackPrimitives(
      pipe, first, count,
      [&](LONG i) {
        warpfFeedbackTag(pipe, FEEDBACK_POINT_TOKEN);
        writeBufferVertex(pipe, i, false, i);
      },
      [&](LONG a, LONG b, bool stripStart) {
        warpfFeedbackTag(pipe, stripStart ? FEEDBACK_LINE_RESET_TOKEN : FEEDBACK_LINE_TOKEN);
        writeBufferVertex(pipe, a, false, a);
        writeBufferVertex(pipe, b, false, b);
      },
      [&](const FeedbackFacet& f) { facetFeedback(pipe, f, outlineStarted); });
}

void warpfClipFeedback(PipeState* pipe, const ClipVertex* vertex) {
  writeVertex(pipe, feedbackValuesOfClip(pipe, vertex));
}

void warpfOutputToFeedbackBuffer(PipeState* pipe, ClipVertex* ring) {
  if (ring == nullptr) return;
  const ULONG mode = pipe->primitiveMode;
  if (mode == GL_POINTS) return;  // an outside point is skipped, never clipped
  if (mode <= GL_LINE_STRIP) {
    // A clipped line: a strip's first segment restarts the stipple.
    const LONG i1 = pipe->clipSource[1];
    // With a strip starting at vertex 10, the segment ending at 11 gives a difference of 1 and
    // resets; the one ending at 12 does not. Separate lines never reset here.
    const bool reset = mode != GL_LINES && i1 - warpfFindVertexZero(pipe, i1) == 1;
    warpfFeedbackTag(pipe, reset ? FEEDBACK_LINE_RESET_TOKEN : FEEDBACK_LINE_TOKEN);
    warpfClipFeedback(pipe, ring);
    warpfClipFeedback(pipe, ring->next);
    return;
  }
  const ULONG faceMode = feedbackFaceMode(pipe, pipe->clipSource[2]);
  // The clip engine cuts strip triangles in window order: every second one
  // goes round the other way, and is written back to front.
  const LONG last = pipe->clipSource[2];
  const LONG g = warpfFindVertexZero(pipe, last);
  bool reversed = false;
  if (mode == GL_TRIANGLE_STRIP)
    reversed = (((last - g) & 1) == 1) != ((pipe->inputPointers.flagWords[g] & VERTEX_STRIP_REVERSED) != 0);
  else if (mode == GL_QUAD_STRIP)
    reversed = ((last - g) & 1) == 1;
  // The ring is closed and linked both ways, so either direction returns to the starting record
  // and ends the loops below.
  auto step = [reversed](const ClipVertex* v) { return reversed ? v->previous : v->next; };
  const ClipVertex* r = ring;
  if (faceMode == GL_POINT) {
    do {
      // A corner counts as a point only if the edge starting there is a drawn edge of the polygon.
      if (!(r->flags & (CLIP_EDGE_START_INTERNAL | CLIP_EDGE_START_OFF))) {
        warpfFeedbackTag(pipe, FEEDBACK_POINT_TOKEN);
        warpfClipFeedback(pipe, r);
      }
      r = step(r);
    } while (r != ring);
  } else if (faceMode == GL_LINE) {
    // An edge between two records made by clipping lies along a clip plane:
    // not an edge of the polygon.
    auto onClipPlane = [](const ClipVertex* a, const ClipVertex* b) {
      return a->origin == CLIP_VERTEX_MADE && b->origin == CLIP_VERTEX_MADE;
    };
    bool started = false;
    do {
      // The edge from r to the record after it (in ring order).
      const ClipVertex* a = reversed ? r->previous : r;
      const ClipVertex* b = reversed ? r : r->next;
      if (!(b->flags & (CLIP_EDGE_END_INTERNAL | CLIP_EDGE_END_OFF)) && !onClipPlane(a, b)) {
        warpfFeedbackTag(pipe, started ? FEEDBACK_LINE_TOKEN : FEEDBACK_LINE_RESET_TOKEN);
        started = true;
        warpfClipFeedback(pipe, reversed ? b : a);
        warpfClipFeedback(pipe, reversed ? a : b);
      }
      r = step(r);
    } while (r != ring);
  } else {
    // The vertex count precedes the vertices in the buffer, so the ring is walked once to count
    // and again to write.
    GLfloat n = 0.0f;
    do {
      n += 1.0f;
      r = step(r);
    } while (r != ring);
    warpfFeedbackTag(pipe, FEEDBACK_POLYGON_TOKEN);
    warpfFeedbackTag(pipe, n);
    do {
      warpfClipFeedback(pipe, r);
      r = step(r);
    } while (r != ring);
  }
}

void warpfCopyRenderModeToPipe(GLContext* gc, PipeState* pipe) {
  const FeedbackRecord& f = gc->renderMode.feedback;
  FeedbackRecord& pf = pipe->feedback;
  pf.buffer = f.buffer;
  pf.size = f.size;
  pf.type = f.type;
  // Overflow is sticky: a clear byte in the context cannot erase one the pipe has already set.
  if (!pf.overflow) pf.overflow = f.overflow;
  // Without this flag the write position is left alone, so output continues where it stopped. The
  // rewind uses the buffer pointer copied above, and the bit is cleared in both places so that it
  // acts once.
  if (testFlag(gc, CF_NEW_FEEDBACK_BUFFER)) {
    pf.writePosition = pf.buffer;
    clearFlag(gc, CF_NEW_FEEDBACK_BUFFER);
    pipe->pipeFlags[CF_NEW_FEEDBACK_BUFFER.word] &= ~CF_NEW_FEEDBACK_BUFFER.bit;
  }
  const SelectRecord& s = gc->renderMode.select;
  SelectRecord& ps = pipe->select;
  ps.buffer = s.buffer;
  ps.size = s.size;
  if (!ps.overflow) ps.overflow = s.overflow;
  ps.hitOpen = s.hitOpen;
  // The stack top is carried over as a depth, since the context's pointer would refer to the
  // context's stack. With three names, the pipe's top becomes its own nameStack + 3.
  const ptrdiff_t names = s.nameStackTop - s.nameStack;
  for (ptrdiff_t k = 0; k < names; ++k) ps.nameStack[k] = s.nameStack[k];
  ps.nameStackTop = ps.nameStack + names;
}
