// The evaluators: glMap1, glMap2, glMapGrid, glEvalCoord, glEvalPoint and
// glEvalMesh. Every evaluated point is stored through the loaders into the
// open vertex input buffer, attributes first and the position last, exactly
// as the application's own glColor, glTexCoord, glNormal and glVertex would
// store it; the meshes open and close their own groups. Everything works in
// single precision: double arguments are rounded to float first.
#include "oglnt/zira/evaluators.h"

#include <cstring>

#include "oglnt/attribute_items.h"
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/zira/attribute_fetchers.h"
#include "oglnt/zira/memory.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/sqrt_tables.h"

namespace {

// The default of each target (the same for both dimensions): its row, its
// component count k and the value of its one control point.
struct DefaultMap {
  int row;
  LONG k;
  GLfloat value[EVAL_MAX_COMPONENTS];
};
// __CW_EvalComputeKTS indexes this table by row while warpfInitEvaluatorState goes by the row
// field, so the entries must stay in row order.
constexpr DefaultMap cwdefaultMaps[EVAL_MAP_TARGETS] = {
    {EVAL_COLOR_4, 4, {1.0f, 1.0f, 1.0f, 1.0f}},         {EVAL_INDEX, 1, {1.0f, 0.0f, 0.0f, 0.0f}},
    {EVAL_NORMAL, 3, {0.0f, 0.0f, 1.0f, 0.0f}},          {EVAL_TEXTURE_COORD_1, 1, {0.0f, 0.0f, 0.0f, 0.0f}},
    {EVAL_TEXTURE_COORD_2, 2, {0.0f, 0.0f, 0.0f, 0.0f}}, {EVAL_TEXTURE_COORD_3, 3, {0.0f, 0.0f, 0.0f, 0.0f}},
    {EVAL_TEXTURE_COORD_4, 4, {0.0f, 0.0f, 0.0f, 1.0f}}, {EVAL_VERTEX_3, 3, {0.0f, 0.0f, 0.0f, 0.0f}},
    {EVAL_VERTEX_4, 4, {0.0f, 0.0f, 0.0f, 1.0f}},
};

// The target's row, or -1 when target is no map of the dimension starting at first.
int targetRow(GLenum target, GLenum first) {
  // The range test comes before the subtraction because GLenum is unsigned: a target below first
  // would wrap to a huge value instead of going negative.
  if (target < first || target >= first + EVAL_MAP_TARGETS) return -1;
  return static_cast<int>(target - first);
}

bool inBegin(const GLContext* gc) { return testFlag(gc, CF_IN_BEGIN); }

bool enabled1(const GLContext* gc, int row) { return gc->enable.map1[row] != 0; }
bool enabled2(const GLContext* gc, int row) { return gc->enable.map2[row] != 0; }

// A value rounded to single precision through memory: the i386 build keeps
// intermediate results wider in its registers.
float rounded(float v) {
  volatile float s = v;
  return s;
}

void clampColor(GLfloat* c) {
  // Only colours pass through here; the other attributes are loaded as evaluated. A NaN fails both
  // tests and stays as it is.
  for (int i = 0; i < 4; ++i) {
    if (c[i] <= 0.0f)
      c[i] = 0.0f;
    else if (c[i] >= 1.0f)
      c[i] = 1.0f;
  }
}

// The Bernstein values raised in place from degree from to degree to.
void raiseBasis(GLfloat* b, LONG from, LONG to, GLfloat s, GLfloat t) {
  // Each pass computes new b[j] = s * b[j] + t * b[j - 1], with carry holding the t term because
  // b[j - 1] has already been overwritten. At t = 0.25, {0.75, 0.25} becomes {0.5625, 0.375,
  // 0.0625}. The array needs room for to + 1 values.
  for (LONG d = from + 1; d <= to; ++d) {
    GLfloat carry = 0.0f;
    for (LONG j = 0; j < d; ++j) {
      const GLfloat old = b[j];
      b[j] = rounded(s * old + carry);
      carry = rounded(t * old);
    }
    b[d] = carry;
  }
}

const GLfloat* basisAt(GLContext* gc, EvalBasisCache& cache, LONG order, GLfloat t) {
  // The values depend on the order and the parameter alone, not on control points or domain, so
  // maps of the same order share an entry and a new glMap needs no invalidation. Each cache holds
  // one entry; that is enough for a mesh that keeps u while v varies.
  if (cache.order != order || cache.t != t) {
    warpfBernsteinBasis(gc, order, t, cache.values);
    cache.order = order;
    cache.t = t;
  }
  return cache.values;
}

const EvalDerivBasisCache& derivBasisAt(GLContext* gc, EvalDerivBasisCache& cache, LONG order, GLfloat t) {
  // The returned reference is to the cache itself and the next call on the same cache may
  // overwrite it. DoDomain2WithDerivs holds the u and v results together, which is why each
  // direction has a cache of its own.
  if (cache.order != order || cache.t != t) {
    warpfBernsteinBasisWithDerivs(gc, order, t, cache.values, cache.derivs);
    cache.order = order;
    cache.t = t;
  }
  return cache;
}

// The normalised parameter of u in the domain u1 to u2 (outside 0 to 1 the
// map extrapolates).
GLfloat normalised(GLfloat u, GLfloat u1, GLfloat u2) { return rounded((u - u1) / (u2 - u1)); }

void evalMap1(GLContext* gc, GLfloat u, const EvalMap1Record& m, GLfloat* out) {
  // Guards the division in normalised. The output is then left untouched, so callers pass arrays
  // they have zeroed.
  if (m.u1 == m.u2) return;
  const GLfloat* b = basisAt(gc, gc->evaluators.uBasis, m.order, normalised(u, m.u1, m.u2));
  const GLfloat* p = warpfEvalPoints(m);
  for (LONG c = 0; c < m.k; ++c) {
    GLfloat sum = 0.0f;
    // Control points lie packed, k components each, whatever stride the application used:
    // component c of point i is at i * k + c.
    for (LONG i = 0; i < m.order; ++i) sum = rounded(sum + b[i] * p[i * m.k + c]);
    out[c] = sum;
  }
}

void evalMap2(GLContext* gc, GLfloat u, GLfloat v, const EvalMap2Record& m, GLfloat* out) {
  if (m.u1 == m.u2 || m.v1 == m.v2) return;
  // bu and bv point into two different caches because both are read in the loops below; with a
  // single cache the second call could replace the values of the first.
  const GLfloat* bu = basisAt(gc, gc->evaluators.uBasis, m.uorder, normalised(u, m.u1, m.u2));
  const GLfloat* bv = basisAt(gc, gc->evaluators.vBasis, m.vorder, normalised(v, m.v1, m.v2));
  const GLfloat* p = warpfEvalPoints(m);
  for (LONG c = 0; c < m.k; ++c) {
    GLfloat sum = 0.0f;
    for (LONG i = 0; i < m.uorder; ++i) {
      GLfloat inner = 0.0f;
      // Points are stored with v varying fastest. With vorder 3 and k 3, point (1, 2) starts at (1
      // * 3 + 2) * 3 = 15. The inner sum runs along v, and the outer one weights it along u.
      for (LONG j = 0; j < m.vorder; ++j) inner = rounded(inner + bv[j] * p[(i * m.vorder + j) * m.k + c]);
      sum = rounded(sum + bu[i] * inner);
    }
    out[c] = sum;
  }
}

// The position and its partial derivatives along the normalised parameters.
void DoDomain2WithDerivs(GLContext* gc, GLfloat u, GLfloat v, const EvalMap2Record& m, GLfloat* p, GLfloat* du,
                         GLfloat* dv) {
  if (m.u1 == m.u2 || m.v1 == m.v2) return;
  const EvalDerivBasisCache& bu = derivBasisAt(gc, gc->evaluators.uDerivBasis, m.uorder, normalised(u, m.u1, m.u2));
  const EvalDerivBasisCache& bv = derivBasisAt(gc, gc->evaluators.vDerivBasis, m.vorder, normalised(v, m.v1, m.v2));
  const GLfloat* points = warpfEvalPoints(m);
  for (LONG c = 0; c < m.k; ++c) {
    GLfloat sp = 0.0f, su = 0.0f, sv = 0.0f;
    // Here the sum along u is the inner one, the reverse of evalMap2, so that alongU serves both
    // the position and the v derivative. With rounding at each step the position can differ from
    // evalMap2's in its last bits.
    for (LONG j = 0; j < m.vorder; ++j) {
      // The sums along u for this j depend on u alone.
      GLfloat alongU = 0.0f, derivU = 0.0f;
      for (LONG i = 0; i < m.uorder; ++i) {
        const GLfloat point = points[(i * m.vorder + j) * m.k + c];
        alongU = rounded(alongU + bu.values[i] * point);
        derivU = rounded(derivU + bu.derivs[i] * point);
      }
      sp = rounded(sp + bv.values[j] * alongU);
      su = rounded(su + bv.values[j] * derivU);
      // The derivatives lack the factor order - 1 of the true Bernstein derivative (see
      // warpfBernsteinBasisWithDerivs) and refer to the normalised parameter. Their length is
      // therefore not meaningful by itself; warpfAutoNormal uses only their directions.
      sv = rounded(sv + bv.derivs[j] * alongU);
    }
    p[c] = sp;
    du[c] = su;
    dv[c] = sv;
  }
}

// The texture-coordinate map with the most coordinates among the enabled ones.
int texCoordRow(const GLContext* gc, bool (*isEnabled)(const GLContext*, int)) {
  // Searched from four coordinates down to one, so that a single map supplies the texture
  // coordinate when several are enabled. This relies on the four rows being consecutive and
  // ascending.
  for (int row = EVAL_TEXTURE_COORD_4; row >= EVAL_TEXTURE_COORD_1; --row)
    if (isEnabled(gc, row)) return row;
  return -1;
}

void loadTexCoord(GLContext* gc, int row, const GLfloat* tc) {
  switch (row) {
    case EVAL_TEXTURE_COORD_1: warpfLoadTexCoord1fv(gc, tc); break;
    case EVAL_TEXTURE_COORD_2: warpfLoadTexCoord2fv(gc, tc); break;
    case EVAL_TEXTURE_COORD_3: warpfLoadTexCoord3fv(gc, tc); break;
    default: warpfLoadTexCoord4fv(gc, tc); break;
  }
}

// s, t, r, q of a texture coordinate of the row's component count.
void fullTexCoord(int row, const GLfloat* tc, GLfloat* out) {
  // Missing coordinates take the GL defaults of 0 for t and r and 1 for q: a two-component result
  // becomes (s, t, 0, 1). storeResult depends on these exact values when it picks a loader.
  const int n = row - EVAL_TEXTURE_COORD_1 + 1;
  out[0] = tc[0];
  out[1] = n >= 2 ? tc[1] : 0.0f;
  out[2] = n >= 3 ? tc[2] : 0.0f;
  out[3] = n >= 4 ? tc[3] : 1.0f;
}

void warpfEvalCoord1Maps(GLContext* gc, GLfloat u) {
  const EvaluatorState& e = gc->evaluators;
  if (enabled1(gc, EVAL_COLOR_4)) {
    GLfloat c[4] = {};
    evalMap1(gc, u, e.map1[EVAL_COLOR_4], c);
    // Clamped before loading, so the stored colour lies between 0 and 1 even where the control
    // points or an extrapolated parameter lead outside.
    clampColor(c);
    warpfLoadColor4fv(gc, c);
  }
  if (const int row = texCoordRow(gc, enabled1); row >= 0) {
    GLfloat tc[4] = {};
    evalMap1(gc, u, e.map1[row], tc);
    loadTexCoord(gc, row, tc);
  }
  if (enabled1(gc, EVAL_NORMAL)) {
    GLfloat n[3] = {};
    evalMap1(gc, u, e.map1[EVAL_NORMAL], n);
    warpfLoadNormal3fv(gc, n);
  }
  // The position is loaded last, after the attributes that belong to it. The four-component map
  // wins when both vertex maps are enabled, and with neither enabled only the attributes are
  // loaded.
  if (enabled1(gc, EVAL_VERTEX_4)) {
    GLfloat p[4] = {};
    evalMap1(gc, u, e.map1[EVAL_VERTEX_4], p);
    warpfLoadVertex4fv(gc, p);
  } else if (enabled1(gc, EVAL_VERTEX_3)) {
    GLfloat p[3] = {};
    evalMap1(gc, u, e.map1[EVAL_VERTEX_3], p);
    warpfLoadVertex3fv(gc, p);
  }
}

void warpfEvalCoord2Maps(GLContext* gc, GLfloat u, GLfloat v, EvalResultRecord* result) {
  const EvaluatorState& e = gc->evaluators;
  // The whole point is collected here, with flags telling which parts were loaded, and copied to
  // result only at the end. Starting from zero keeps an earlier vertex's flags and values out of a
  // reused mesh record.
  EvalResultRecord r{};
  if (enabled2(gc, EVAL_COLOR_4)) {
    evalMap2(gc, u, v, e.map2[EVAL_COLOR_4], r.color);
    clampColor(r.color);
    warpfLoadColor4fv(gc, r.color);
    r.flags |= EVAL_RESULT_COLOR;
  }
  if (const int row = texCoordRow(gc, enabled2); row >= 0) {
    GLfloat tc[4] = {};
    evalMap2(gc, u, v, e.map2[row], tc);
    loadTexCoord(gc, row, tc);
    fullTexCoord(row, tc, r.texCoord);
    r.flags |= EVAL_RESULT_TEXCOORD;
  }
  // Chosen ahead of the normal because an automatic normal is derived from the vertex map's
  // derivatives.
  const int vertexRow = enabled2(gc, EVAL_VERTEX_4) ? EVAL_VERTEX_4 : enabled2(gc, EVAL_VERTEX_3) ? EVAL_VERTEX_3 : -1;
  // Automatic normals take precedence over the normal map, even when no vertex map is enabled; in
  // that case no normal is loaded at all.
  if (gc->enable.autoNormal != 0) {
    if (vertexRow >= 0) {
      GLfloat du[4] = {}, dv[4] = {};
      // This fills r.position as well, so the vertex step below evaluates the position only when
      // automatic normals are off.
      DoDomain2WithDerivs(gc, u, v, e.map2[vertexRow], r.position, du, dv);
      if (vertexRow == EVAL_VERTEX_4) {
        // The derivatives of the projected point, each scaled by w squared,
        // which the normalisation takes out again.
        const GLfloat w = r.position[3];
        for (int c = 0; c < 3; ++c) {
          // The quotient rule without its division. With x = 2, w = 2 and both derivatives 1, it
          // gives 1 * 2 - 2 * 1 = 0, as x / w does not change. The loop stops at three components,
          // so du[3] and dv[3] stay intact while they are read.
          du[c] = rounded(du[c] * w - r.position[c] * du[3]);
          dv[c] = rounded(dv[c] * w - r.position[c] * dv[3]);
        }
      }
      warpfAutoNormal(gc, r.normal, du, dv);
      warpfLoadNormal3fv(gc, r.normal);
      r.flags |= EVAL_RESULT_NORMAL;
    }
  } else if (enabled2(gc, EVAL_NORMAL)) {
    evalMap2(gc, u, v, e.map2[EVAL_NORMAL], r.normal);
    warpfLoadNormal3fv(gc, r.normal);
    r.flags |= EVAL_RESULT_NORMAL;
  }
  if (vertexRow >= 0) {
    if (gc->enable.autoNormal == 0) evalMap2(gc, u, v, e.map2[vertexRow], r.position);
    if (vertexRow == EVAL_VERTEX_4) {
      warpfLoadVertex4fv(gc, r.position);
      r.flags |= EVAL_RESULT_VERTEX_4;
    } else {
      warpfLoadVertex3fv(gc, r.position);
      r.flags |= EVAL_RESULT_VERTEX_3;
    }
  }
  if (result != nullptr) *result = r;
}

// Stores a mesh vertex again from what its evaluation stored.
void storeResult(GLContext* gc, const EvalResultRecord& r) {
  // Repeats the loads of warpfEvalCoord2Maps in the same order, position last, without evaluating
  // a map. A load added there needs a flag and a field in the record and a matching step here, or
  // replayed mesh vertices would miss it.
  if ((r.flags & EVAL_RESULT_COLOR) != 0) warpfLoadColor4fv(gc, r.color);
  if ((r.flags & EVAL_RESULT_TEXCOORD) != 0) {
    // Coordinates from one- and two-component maps have r = 0 and q = 1 and go through the shorter
    // loader. A wider result that happens to hold these values means the same coordinate.
    if (r.texCoord[2] == 0.0f && r.texCoord[3] == 1.0f)
      warpfLoadTexCoord2fv(gc, r.texCoord);
    else
      warpfLoadTexCoord4fv(gc, r.texCoord);
  }
  if ((r.flags & EVAL_RESULT_NORMAL) != 0) warpfLoadNormal3fv(gc, r.normal);
  if ((r.flags & EVAL_RESULT_VERTEX_4) != 0)
    warpfLoadVertex4fv(gc, r.position);
  else if ((r.flags & EVAL_RESULT_VERTEX_3) != 0)
    warpfLoadVertex3fv(gc, r.position);
}

// Grid value i of a direction: the end value itself at i = n.
GLfloat gridValue(GLint i, GLint n, GLfloat first, GLfloat last, GLfloat step) {
  // Multiplying out the rounded step can miss the end of the domain slightly; returning last
  // itself makes meshes that share this edge meet exactly. An index outside 0 to n continues the
  // grid at the same step.
  return i == n ? last : rounded(first + static_cast<GLfloat>(i) * step);
}

struct Grid2Steps {
  // Refers to the context's grid instead of copying it, so the grid must not change while a mesh
  // is being drawn from these steps.
  const EvalGrid2& g;
  GLfloat du, dv;
  GLfloat u(GLint i) const { return gridValue(i, g.nu, g.u1, g.u2, du); }
  GLfloat v(GLint j) const { return gridValue(j, g.nv, g.v1, g.v2, dv); }
};

Grid2Steps grid2Steps(const GLContext* gc) {
  const EvalGrid2& g = gc->eval.grid2;
  // Divides by both segment counts; __CW_EvalMesh2TS returns before this when either is zero.
  return {g, rounded((g.u2 - g.u1) / static_cast<GLfloat>(g.nu)), rounded((g.v2 - g.v1) / static_cast<GLfloat>(g.nv))};
}

void warpfEvalMesh1Point(GLContext* gc, GLint i1, GLint i2) {
  const EvalGrid1& g = gc->eval.grid1;
  const GLfloat du = rounded((g.u2 - g.u1) / static_cast<GLfloat>(g.n));
  // The mesh opens a group of its own, which is why __CW_EvalMesh1TS refuses to run inside
  // glBegin. With i2 below i1 the loop does not run and the group stays empty.
  warpfBeginTimeProcessing(gc, GL_POINTS);
  for (GLint i = i1; i <= i2; ++i) warpfEvalCoord1Maps(gc, gridValue(i, g.n, g.u1, g.u2, du));
  warpfEndTimeProcessing(gc);
}

void warpfEvalMesh1Line(GLContext* gc, GLint i1, GLint i2) {
  const EvalGrid1& g = gc->eval.grid1;
  const GLfloat du = rounded((g.u2 - g.u1) / static_cast<GLfloat>(g.n));
  warpfBeginTimeProcessing(gc, GL_LINE_STRIP);
  for (GLint i = i1; i <= i2; ++i) warpfEvalCoord1Maps(gc, gridValue(i, g.n, g.u1, g.u2, du));
  warpfEndTimeProcessing(gc);
}

void warpfEvalMesh2Point(GLContext* gc, GLint i1, GLint j1, GLint i2, GLint j2) {
  const Grid2Steps s = grid2Steps(gc);
  warpfBeginTimeProcessing(gc, GL_POINTS);
  // Each grid point is visited once here, so there is nothing to reuse and no record is passed.
  for (GLint i = i1; i <= i2; ++i)
    for (GLint j = j1; j <= j2; ++j) warpfEvalCoord2Maps(gc, s.u(i), s.v(j), nullptr);
  warpfEndTimeProcessing(gc);
}

// What the vertices of the last column evaluated at u of i + 1 stored, one
// record per j from j1 (the first EVAL_MESH_RECORDS of them). A strip reads
// the record of j before it writes it with the vertex of the next column.
struct MeshColumn {
  bool filled = false;  // a previous column wrote the records
  EvalResultRecord records[EVAL_MESH_RECORDS];
  // Null for rows beyond the fixed number of records. Writers then pass null as the result and
  // meshVertexFrom evaluates again, so a tall mesh costs more work but draws the same vertices.
  EvalResultRecord* at(GLint j, GLint j1) { return j - j1 < EVAL_MESH_RECORDS ? &records[j - j1] : nullptr; }
};

// Vertex (u, v) of grid row j: stored from the column's record when the
// previous column wrote one, else evaluated.
void meshVertexFrom(GLContext* gc, MeshColumn& column, GLint j, GLint j1, GLfloat u, GLfloat v) {
  if (EvalResultRecord* r = column.at(j, j1); column.filled && r != nullptr)
    storeResult(gc, *r);
  else
    warpfEvalCoord2Maps(gc, u, v, nullptr);
}

void warpfEvalMesh2Fill(GLContext* gc, GLint i1, GLint j1, GLint i2, GLint j2) {
  const Grid2Steps s = grid2Steps(gc);
  MeshColumn column;
  // Neighbouring strips share a column of vertices. For i from 0 to 2 and j from 0 to 2, the first
  // strip evaluates six vertices; the second replays three from the records and evaluates three,
  // nine instead of twelve.
  for (GLint i = i1; i < i2; ++i) {
    const GLfloat u = s.u(i), uNext = s.u(i + 1);
    warpfBeginTimeProcessing(gc, GL_QUAD_STRIP);
    for (GLint j = j1; j <= j2; ++j) {
      const GLfloat v = s.v(j);
      meshVertexFrom(gc, column, j, j1, u, v);
      warpfEvalCoord2Maps(gc, uNext, v, column.at(j, j1));
    }
    warpfEndTimeProcessing(gc);
    // Set only after a complete strip. During the first strip the records of later rows are still
    // unwritten, and reading them would load nothing, since their flags are not set by an
    // evaluation.
    column.filled = true;
  }
}

// The grid lines as short strips: (u_i, v_j+1) (not at j2), (u_i, v_j),
// (u_i+1, v_j) for every cell corner, then the closing line at u of i2.
void warpfEvalMesh2Line(GLContext* gc, GLint i1, GLint j1, GLint i2, GLint j2) {
  const Grid2Steps s = grid2Steps(gc);
  MeshColumn column;
  for (GLint i = i1; i < i2; ++i) {
    const GLfloat u = s.u(i), uNext = s.u(i + 1);
    for (GLint j = j1; j <= j2; ++j) {
      warpfBeginTimeProcessing(gc, GL_LINE_STRIP);
      // Looks one row ahead. Record j + 1 still belongs to the previous column, because it is
      // overwritten at the end of iteration j + 1 and not before. Moving the write earlier would
      // put a vertex of the wrong column into the line.
      if (j < j2) meshVertexFrom(gc, column, j + 1, j1, u, s.v(j + 1));
      // The column's first vertex is evaluated again in every column.
      if (j != j1)
        meshVertexFrom(gc, column, j, j1, u, s.v(j));
      else
        warpfEvalCoord2Maps(gc, u, s.v(j), nullptr);
      warpfEvalCoord2Maps(gc, uNext, s.v(j), column.at(j, j1));
      warpfEndTimeProcessing(gc);
    }
    column.filled = true;
  }
  // The loop above draws the lines along v only at the left side of each cell, so the last column
  // is still open. Its vertices are in the records from the final pass. When i1 equals i2 no pass
  // ran, filled is false and the line is evaluated afresh.
  const GLfloat u = s.u(i2);
  warpfBeginTimeProcessing(gc, GL_LINE_STRIP);
  for (GLint j = j2; j >= j1; --j) meshVertexFrom(gc, column, j, j1, u, s.v(j));
  warpfEndTimeProcessing(gc);
}

// glMap1 and glMap2 after their checks: the record takes the new order,
// domain and points, or keeps all when the array cannot be resized.
GLfloat* resizedPoints(GLContext* gc, GLfloat* points, LONG oldCount, LONG newCount) {
  const SIZE_T oldBytes = static_cast<SIZE_T>(oldCount) * sizeof(GLfloat);
  const SIZE_T newBytes = static_cast<SIZE_T>(newCount) * sizeof(GLfloat);
  // A null array means that the map still uses its built-in default point, so there is nothing to
  // resize. Otherwise the old size is handed over together with the new one.
  if (points == nullptr) return static_cast<GLfloat*>(warpfMalloc(gc, newBytes, __FILE__, __LINE__));
  return static_cast<GLfloat*>(warpfRealloc(gc, points, oldBytes, newBytes));
}

EvalMap1Record* warpfSetUpMap1(GLContext* gc, GLenum target, GLint order, GLfloat u1, GLfloat u2) {
  if (inBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return nullptr;
  }
  const int row = targetRow(target, GL_MAP1_COLOR_4);
  if (row < 0) {
    __glSetError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  // These checks run before the record is touched, so a rejected call leaves the map as it was.
  // The stride is checked by the caller, which needs the record's component count for it.
  if (u1 == u2 || order < 1 || order > EVAL_MAX_ORDER) {
    __glSetError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  return &gc->evaluators.map1[row];
}

EvalMap2Record* warpfSetUpMap2(GLContext* gc, GLenum target, GLint uorder, GLint vorder, GLfloat u1, GLfloat u2,
                               GLfloat v1, GLfloat v2) {
  if (inBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return nullptr;
  }
  const int row = targetRow(target, GL_MAP2_COLOR_4);
  if (row < 0) {
    __glSetError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  // Equal domain ends are refused in both directions because normalised divides by their
  // difference.
  if (u1 == u2 || v1 == v2 || uorder < 1 || uorder > EVAL_MAX_ORDER || vorder < 1 || vorder > EVAL_MAX_ORDER) {
    __glSetError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  return &gc->evaluators.map2[row];
}

template <class T>
void map1(GLContext* gc, GLenum target, T u1, T u2, GLint stride, GLint order, const T* points) {
  // Rounded before the checks, so that the domain is judged as it will be stored: 1.0 and
  // 1.00000001 differ as doubles but are the same float, and such a map is rejected.
  const GLfloat fu1 = static_cast<GLfloat>(u1), fu2 = static_cast<GLfloat>(u2);
  EvalMap1Record* m = warpfSetUpMap1(gc, target, order, fu1, fu2);
  if (m == nullptr) return;
  if (stride < m->k) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  // Called while the record still has its old order, from which the old size is computed. The new
  // order and domain are stored only once the array exists, so order and points keep matching if
  // it fails.
  GLfloat* resized = resizedPoints(gc, m->points, m->points != nullptr ? m->order * m->k : 0, order * m->k);
  if (resized == nullptr) return;
  m->points = resized;
  m->order = order;
  m->u1 = fu1;
  m->u2 = fu2;
  // The stride counts values of T, not bytes. With k 3 and stride 5, point 1 is read from
  // points[5] to points[7] and packed into resized[3] to resized[5].
  for (GLint i = 0; i < order; ++i)
    for (LONG c = 0; c < m->k; ++c) resized[i * m->k + c] = static_cast<GLfloat>(points[i * stride + c]);
}

template <class T>
void map2(GLContext* gc, GLenum target, T u1, T u2, GLint ustride, GLint uorder, T v1, T v2, GLint vstride,
          GLint vorder, const T* points) {
  const GLfloat fu1 = static_cast<GLfloat>(u1), fu2 = static_cast<GLfloat>(u2);
  const GLfloat fv1 = static_cast<GLfloat>(v1), fv2 = static_cast<GLfloat>(v2);
  EvalMap2Record* m = warpfSetUpMap2(gc, target, uorder, vorder, fu1, fu2, fv1, fv2);
  if (m == nullptr) return;
  if (ustride < m->k || vstride < m->k) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  // Computed from the old orders, which are overwritten below.
  const LONG oldCount = m->points != nullptr ? m->uorder * m->vorder * m->k : 0;
  GLfloat* resized = resizedPoints(gc, m->points, oldCount, uorder * vorder * m->k);
  if (resized == nullptr) return;
  m->points = resized;
  m->uorder = uorder;
  m->vorder = vorder;
  m->u1 = fu1;
  m->u2 = fu2;
  m->v1 = fv1;
  m->v2 = fv2;
  // Packs the points with v fastest, the layout evalMap2 and DoDomain2WithDerivs index, whichever
  // of the application's two strides is the larger.
  for (GLint i = 0; i < uorder; ++i)
    for (GLint j = 0; j < vorder; ++j)
      for (LONG c = 0; c < m->k; ++c)
        resized[(i * vorder + j) * m->k + c] = static_cast<GLfloat>(points[i * ustride + j * vstride + c]);
}

void mapGrid1(GLContext* gc, GLint n, GLfloat u1, GLfloat u2) {
  if (inBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  // Zero segments are accepted and stored; __CW_EvalMesh1TS then draws nothing. Equal domain ends
  // are accepted too, unlike for a map, because the grid divides by n and not by its width.
  if (n < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  gc->eval.grid1 = {u1, u2, n};
  markAttributeItem(gc, ITEM_EVAL_GRIDS);
}

void mapGrid2(GLContext* gc, GLint nu, GLfloat u1, GLfloat u2, GLint nv, GLfloat v1, GLfloat v2) {
  if (inBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (nu < 0 || nv < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  gc->eval.grid2 = {u1, u2, nu, v1, v2, nv};
  // Marks the same item as the one-dimensional grid, so the two grids are tracked together.
  markAttributeItem(gc, ITEM_EVAL_GRIDS);
}

void warpfDoEvalCoord1(GLContext* gc, GLfloat u) { warpfEvalCoord1Maps(gc, u); }
void warpfDoEvalCoord2(GLContext* gc, GLfloat u, GLfloat v) { warpfEvalCoord2Maps(gc, u, v, nullptr); }

}  // namespace

// ---------------------------------------------------------------------------
// State.

void warpfInitEvaluatorState(GLContext* gc) {
  EvaluatorState& e = gc->evaluators;
  for (const DefaultMap& d : cwdefaultMaps) {
    EvalMap1Record& m1 = e.map1[d.row];
    // The old array is released before the record is overwritten, so the function can also reset a
    // used context. On a first call the pointers must already be initialised, as garbage would be
    // passed to warpfFree.
    warpfFree(gc, m1.points);
    // Order 1 makes the map constant: its single basis value is 1, so evaluation returns the
    // default point at any parameter.
    m1 = {d.k, 1, 0.0f, 1.0f, nullptr, {}};
    std::memcpy(m1.defaultPoint, d.value, sizeof d.value);
    EvalMap2Record& m2 = e.map2[d.row];
    warpfFree(gc, m2.points);
    m2 = {d.k, 1, 1, 0.0f, 1.0f, 0.0f, 1.0f, nullptr, {}};
    std::memcpy(m2.defaultPoint, d.value, sizeof d.value);
  }
  gc->eval.grid1 = {0.0f, 1.0f, 1};
  gc->eval.grid2 = {0.0f, 1.0f, 1, 0.0f, 1.0f, 1};
  // Valid orders start at 1, so order 0 matches no lookup and forces the first one to compute.
  e.uBasis.order = e.vBasis.order = 0;
  e.uDerivBasis.order = e.vDerivBasis.order = 0;
}

void warpfFreeEvaluatorState(GLContext* gc) {
  EvaluatorState& e = gc->evaluators;
  for (int row = 0; row < EVAL_MAP_TARGETS; ++row) {
    warpfFree(gc, e.map1[row].points);
    // The record keeps its order and domain. The default point is a single control point, so
    // warpfInitEvaluatorState must run before such a map is evaluated again.
    e.map1[row].points = nullptr;
    warpfFree(gc, e.map2[row].points);
    e.map2[row].points = nullptr;
  }
}

const EvalMap1Record* warpfEvalMap1Of(const GLContext* gc, GLenum target) {
  const int row = targetRow(target, GL_MAP1_COLOR_4);
  return row >= 0 ? &gc->evaluators.map1[row] : nullptr;
}

const EvalMap2Record* warpfEvalMap2Of(const GLContext* gc, GLenum target) {
  const int row = targetRow(target, GL_MAP2_COLOR_4);
  return row >= 0 ? &gc->evaluators.map2[row] : nullptr;
}

// Null points stand for the default point, which fits only together with the order of 1 that
// warpfInitEvaluatorState sets.
const GLfloat* warpfEvalPoints(const EvalMap1Record& m) { return m.points != nullptr ? m.points : m.defaultPoint; }
const GLfloat* warpfEvalPoints(const EvalMap2Record& m) { return m.points != nullptr ? m.points : m.defaultPoint; }

// ---------------------------------------------------------------------------
// Services of the display-list compilers.

LONG __CW_EvalComputeKTS(GLContext*, GLenum target) {
  // Accepts targets of both dimensions, since a row has the same component count in each; -1
  // reports a target that is neither.
  int row = targetRow(target, GL_MAP1_COLOR_4);
  if (row < 0) row = targetRow(target, GL_MAP2_COLOR_4);
  return row >= 0 ? cwdefaultMaps[row].k : -1;
}

// These sizes count values, not bytes. The double versions give the same number because the fill
// routines convert to GLfloat.
LONG warpfMap1f_size(GLContext*, LONG k, LONG order) { return k * order; }
LONG warpfMap1d_size(GLContext*, LONG k, LONG order) { return k * order; }
LONG warpfMap2f_size(GLContext*, LONG k, LONG uorder, LONG vorder) { return k * uorder * vorder; }
LONG warpfMap2d_size(GLContext*, LONG k, LONG uorder, LONG vorder) { return k * uorder * vorder; }

namespace {
template <class T>
void fillMap1(LONG k, LONG order, LONG stride, const T* points, GLfloat* out) {
  // Writes the points without gaps, so the output can be given to glMap1f with a stride of k.
  for (LONG i = 0; i < order; ++i)
    for (LONG c = 0; c < k; ++c) *out++ = static_cast<GLfloat>(points[i * stride + c]);
}
template <class T>
void fillMap2(LONG k, LONG uorder, LONG vorder, LONG ustride, LONG vstride, const T* points, GLfloat* out) {
  // Writes v fastest and without gaps; the matching strides for glMap2f are vorder * k along u and
  // k along v.
  for (LONG i = 0; i < uorder; ++i)
    for (LONG j = 0; j < vorder; ++j)
      for (LONG c = 0; c < k; ++c) *out++ = static_cast<GLfloat>(points[i * ustride + j * vstride + c]);
}
}  // namespace

void warpfFillMap1f(GLContext*, LONG k, LONG order, LONG stride, const GLfloat* points, GLfloat* out) {
  fillMap1(k, order, stride, points, out);
}
void warpfFillMap1d(GLContext*, LONG k, LONG order, LONG stride, const GLdouble* points, GLfloat* out) {
  fillMap1(k, order, stride, points, out);
}
void warpfFillMap2f(GLContext*, LONG k, LONG uorder, LONG vorder, LONG ustride, LONG vstride, const GLfloat* points,
                    GLfloat* out) {
  fillMap2(k, uorder, vorder, ustride, vstride, points, out);
}
void warpfFillMap2d(GLContext*, LONG k, LONG uorder, LONG vorder, LONG ustride, LONG vstride, const GLdouble* points,
                    GLfloat* out) {
  fillMap2(k, uorder, vorder, ustride, vstride, points, out);
}

// ---------------------------------------------------------------------------
// Bases and normals.

void warpfBernsteinBasis(GLContext*, LONG order, GLfloat t, GLfloat* basis) {
  // Handled apart because the general path starts at degree 1 and writes two values, one more than
  // an order-1 basis has.
  if (order == 1) {
    basis[0] = 1.0f;
    return;
  }
  const GLfloat s = rounded(1.0f - t);
  basis[0] = s;
  basis[1] = t;
  // Order 2 is already complete here and the raising loop does not run; higher orders gain one
  // degree per pass up to order - 1.
  raiseBasis(basis, 1, order - 1, s, t);
}

void warpfBernsteinBasisWithDerivs(GLContext* gc, LONG order, GLfloat t, GLfloat* basis, GLfloat* derivs) {
  const GLfloat s = rounded(1.0f - t);
  switch (order) {
    case 1:
      basis[0] = 1.0f;
      derivs[0] = 0.0f;
      return;
    case 2:
      basis[0] = s;
      basis[1] = t;
      derivs[0] = -1.0f;
      derivs[1] = 1.0f;
      return;
    // The cubic case written out. At t = 0.5 the basis is {0.125, 0.375, 0.375, 0.125} and derivs
    // is {-0.25, -0.25, 0.25, 0.25}, a third of the true derivatives, like the general path's
    // missing factor of order - 1.
    case 4: {
      const GLfloat ss = rounded(s * s), tt = rounded(t * t), ts = rounded(t * s);
      basis[0] = rounded(ss * s);
      basis[1] = rounded(3.0f * t * ss);
      basis[2] = rounded(3.0f * tt * s);
      basis[3] = rounded(tt * t);
      derivs[0] = -ss;
      derivs[1] = rounded(ss - 2.0f * ts);
      derivs[2] = rounded(2.0f * ts - tt);
      derivs[3] = tt;
      return;
    }
    default: break;
  }
  // The derivatives are differences of neighbouring values one degree lower, so they must be taken
  // before raiseBasis overwrites that basis. For order 3 at t = 0.25 the lower basis is {0.75,
  // 0.25}, derivs becomes {-0.75, 0.5, 0.25}, and the basis is then raised to {0.5625, 0.375,
  // 0.0625}.
  warpfBernsteinBasis(gc, order - 1, t, basis);
  derivs[0] = -basis[0];
  for (LONG j = 1; j <= order - 2; ++j) derivs[j] = rounded(basis[j - 1] - basis[j]);
  derivs[order - 1] = basis[order - 2];
  raiseBasis(basis, order - 2, order - 1, s, t);
}

void warpfAutoNormal(GLContext*, GLfloat* normal, const GLfloat* du, const GLfloat* dv) {
  // The cross product du x dv; swapping the two would turn the normal round. Scaling to unit
  // length removes positive factors common to a derivative, such as the omitted order - 1 and the
  // w squared of a projected point.
  const GLfloat x = rounded(du[1] * dv[2] - du[2] * dv[1]);
  const GLfloat y = rounded(du[2] * dv[0] - du[0] * dv[2]);
  const GLfloat z = rounded(du[0] * dv[1] - du[1] * dv[0]);
  const GLfloat r = warpfLightingInvSqrt(rounded(x * x + y * y + z * z));
  normal[0] = rounded(x * r);
  normal[1] = rounded(y * r);
  normal[2] = rounded(z * r);
}

// ---------------------------------------------------------------------------
// The command bodies.

void __CW_Map1fTS(GLContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order,
                  const GLfloat* points) {
  map1(gc, target, u1, u2, stride, order, points);
}
void __CW_Map1dTS(GLContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
                  const GLdouble* points) {
  map1(gc, target, u1, u2, stride, order, points);
}
void __CW_Map2fTS(GLContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1,
                  GLfloat v2, GLint vstride, GLint vorder, const GLfloat* points) {
  map2(gc, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}
void __CW_Map2dTS(GLContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1,
                  GLdouble v2, GLint vstride, GLint vorder, const GLdouble* points) {
  map2(gc, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
}

void __CW_MapGrid1fTS(GLContext* gc, GLint n, GLfloat u1, GLfloat u2) { mapGrid1(gc, n, u1, u2); }
void __CW_MapGrid1dTS(GLContext* gc, GLint n, GLdouble u1, GLdouble u2) {
  mapGrid1(gc, n, static_cast<GLfloat>(u1), static_cast<GLfloat>(u2));
}
void __CW_MapGrid2fTS(GLContext* gc, GLint nu, GLfloat u1, GLfloat u2, GLint nv, GLfloat v1, GLfloat v2) {
  mapGrid2(gc, nu, u1, u2, nv, v1, v2);
}
void __CW_MapGrid2dTS(GLContext* gc, GLint nu, GLdouble u1, GLdouble u2, GLint nv, GLdouble v1, GLdouble v2) {
  mapGrid2(gc, nu, static_cast<GLfloat>(u1), static_cast<GLfloat>(u2), nv, static_cast<GLfloat>(v1),
           static_cast<GLfloat>(v2));
}

// The coordinate and point bodies do not test for an open group, as glEvalCoord and glEvalPoint
// are allowed between glBegin and glEnd.
void __CW_EvalCoord1fTS(GLContext* gc, GLfloat u) { warpfDoEvalCoord1(gc, u); }
void __CW_EvalCoord1dTS(GLContext* gc, GLdouble u) { warpfDoEvalCoord1(gc, static_cast<GLfloat>(u)); }
void __CW_EvalCoord1fvTS(GLContext* gc, const GLfloat* u) { warpfDoEvalCoord1(gc, u[0]); }
void __CW_EvalCoord1dvTS(GLContext* gc, const GLdouble* u) { warpfDoEvalCoord1(gc, static_cast<GLfloat>(u[0])); }
void __CW_EvalCoord2fTS(GLContext* gc, GLfloat u, GLfloat v) { warpfDoEvalCoord2(gc, u, v); }
void __CW_EvalCoord2dTS(GLContext* gc, GLdouble u, GLdouble v) {
  warpfDoEvalCoord2(gc, static_cast<GLfloat>(u), static_cast<GLfloat>(v));
}
void __CW_EvalCoord2fvTS(GLContext* gc, const GLfloat* uv) { warpfDoEvalCoord2(gc, uv[0], uv[1]); }
void __CW_EvalCoord2dvTS(GLContext* gc, const GLdouble* uv) {
  warpfDoEvalCoord2(gc, static_cast<GLfloat>(uv[0]), static_cast<GLfloat>(uv[1]));
}

void __CW_EvalPoint1TS(GLContext* gc, GLint i) {
  const EvalGrid1& g = gc->eval.grid1;
  // Uses the same rounded step and end rule as the meshes, so a single point gets exactly the
  // parameter of the mesh vertex with that index.
  warpfDoEvalCoord1(gc, gridValue(i, g.n, g.u1, g.u2, rounded((g.u2 - g.u1) / static_cast<GLfloat>(g.n))));
}

void __CW_EvalPoint2TS(GLContext* gc, GLint i, GLint j) {
  const EvalGrid2& g = gc->eval.grid2;
  const GLfloat u = gridValue(i, g.nu, g.u1, g.u2, rounded((g.u2 - g.u1) / static_cast<GLfloat>(g.nu)));
  const GLfloat v = gridValue(j, g.nv, g.v1, g.v2, rounded((g.v2 - g.v1) / static_cast<GLfloat>(g.nv)));
  warpfDoEvalCoord2(gc, u, v);
}

void __CW_EvalMesh1TS(GLContext* gc, GLenum mode, GLint i1, GLint i2) {
  if (inBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (mode != GL_POINT && mode != GL_LINE) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  // No error is raised for an empty grid; returning here also keeps the step computation from
  // dividing by zero.
  if (gc->eval.grid1.n == 0) return;
  if (mode == GL_POINT)
    warpfEvalMesh1Point(gc, i1, i2);
  else
    warpfEvalMesh1Line(gc, i1, i2);
}

void __CW_EvalMesh2TS(GLContext* gc, GLenum mode, GLint i1, GLint i2, GLint j1, GLint j2) {
  if (inBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (gc->eval.grid2.nu == 0 || gc->eval.grid2.nv == 0) return;
  // The GL order is i1, i2, j1, j2, while the mesh routines take i1, j1, i2, j2. All four are
  // GLint, so the compiler would not catch a mix-up.
  switch (mode) {
    case GL_POINT: warpfEvalMesh2Point(gc, i1, j1, i2, j2); break;
    case GL_LINE: warpfEvalMesh2Line(gc, i1, j1, i2, j2); break;
    default: warpfEvalMesh2Fill(gc, i1, j1, i2, j2); break;
  }
}
