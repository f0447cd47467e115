// Coverage of triangles (edge functions, tie rule), lines (diamond exit, wide
// and antialiased lines, hardware stipple) and points on the window's grid.
#include "engine/rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace sim::engine {

namespace {

constexpr int64_t AA_STEP = SUBPIXEL_ONE / AA_GRID;  // 4: distance between samples
constexpr int64_t AA_FIRST = AA_STEP / 2;            // 2: first sample's offset in the pixel
constexpr double AA_SAMPLES = AA_GRID * AA_GRID;

int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// The edge function of a to b at p: positive on the inside of a triangle
// whose vertices run so that its area is positive.
int64_t edgeAt(const RasterVertex& a, const RasterVertex& b, int64_t px, int64_t py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Top edge (horizontal, inside below it on the screen) or left edge.
bool topLeft(const RasterVertex& a, const RasterVertex& b) {
  int64_t dy = b.y - a.y, dx = b.x - a.x;
  return dy < 0 || (dy == 0 && dx > 0);
}

struct Clip {
  int32_t left, top, right, bottom;
};

Clip clipOf(const RasterState& s) { return {s.clipLeft, s.clipTop, s.clipRight, s.clipBottom}; }

// Pixels i with lo <= i <= hi limited to [from, to).
void limit(int64_t& lo, int64_t& hi, int32_t from, int32_t to) {
  lo = std::max<int64_t>(lo, from);
  hi = std::min<int64_t>(hi, int64_t{to} - 1);
}

// The screen derivatives of the linear weights, per pixel in x and y.
struct WeightGradients {
  double x[3], y[3];
};

// The attributes at the given linear weights of the vertices; with texturing
// also the texture coordinates' derivatives from the weights' gradients.
void interpolate(const RasterState& s, const RasterVertex* const* v, const double* w, int n, Fragment& f,
                 const WeightGradients* g = nullptr) {
  double weight[3];
  bool perspective = s.perspective;
  for (int k = 0; k < n; ++k) perspective = perspective && v[k]->z > 0.0;
  double q = 0.0;
  if (perspective) {
    for (int k = 0; k < n; ++k) q += w[k] / v[k]->z;
    if (!(q > 0.0))
      perspective = false;
    else {
      for (int k = 0; k < n; ++k) weight[k] = (w[k] / v[k]->z) / q;
      f.z = 1.0 / q;
    }
  }
  if (s.textured) {
    f.s = f.t = 0.0;
    for (int k = 0; k < n; ++k) {
      const double wk = perspective ? (w[k] / v[k]->z) / q : w[k];
      f.s += wk * v[k]->s;
      f.t += wk * v[k]->t;
    }
    if (g != nullptr) {
      // s = N / q with N and q linear on the screen (q = 1 without
      // perspective): ds = (dN - s dq) / q.
      double nsx = 0, nsy = 0, ntx = 0, nty = 0, qx = 0, qy = 0;
      for (int k = 0; k < n; ++k) {
        const double r = perspective ? 1.0 / v[k]->z : 1.0;
        nsx += g->x[k] * r * v[k]->s, nsy += g->y[k] * r * v[k]->s;
        ntx += g->x[k] * r * v[k]->t, nty += g->y[k] * r * v[k]->t;
        qx += g->x[k] * r, qy += g->y[k] * r;
      }
      const double qq = perspective ? q : 1.0;
      if (!perspective) qx = qy = 0.0;
      f.dsdx = (nsx - f.s * qx) / qq, f.dsdy = (nsy - f.s * qy) / qq;
      f.dtdx = (ntx - f.t * qx) / qq, f.dtdy = (nty - f.t * qy) / qq;
    }
  }
  if (!perspective) {
    f.z = 0.0;
    for (int k = 0; k < n; ++k) {
      weight[k] = w[k];
      f.z += w[k] * v[k]->z;
    }
  }
  f.fog = 0.0;
  for (int c = 0; c < 4; ++c) f.color[c] = 0.0;
  for (int k = 0; k < n; ++k) {
    f.fog += weight[k] * v[k]->fog;
    for (int c = 0; c < 4; ++c) f.color[c] += weight[k] * v[k]->color[c];
  }
  if (s.flat)
    for (int c = 0; c < 4; ++c) f.color[c] = s.flatColor[c];
}

bool polygonStippleOff(const RasterState& s, int32_t x, int32_t y) {
  if (!s.polygonStipple || s.stippleRows == nullptr) return false;
  const int32_t fromBottom = s.windowHeight - 1 - y;
  const uint32_t row = s.stippleRows[static_cast<uint32_t>(fromBottom) & 31];
  return ((row >> (31 - (static_cast<uint32_t>(x) & 31))) & 1) == 0;
}

// The line stipple's decision for a pixel whose major-axis coordinate is m
// (window pixels), direction +1 or -1 from window 0's end to window 1's.
bool lineStippleOff(const RasterState& s, bool xMajor, int32_t x, int32_t y, int direction) {
  if (!s.lineStipple) return false;
  const int64_t m = xMajor ? int64_t{x} + s.originX : int64_t{y} + s.originY;
  const int64_t counter = direction * (m - s.phase);
  const int64_t period = int64_t{16} << s.repeatShift;
  const int64_t bit = (((counter % period) + period) % period) >> s.repeatShift;
  return ((s.pattern >> bit) & 1) == 0;
}

// A parameter along a segment, n / d plus e times an infinitesimal: the
// diamond test perturbs the segment by an amount smaller than any distance
// that matters, and only the sign of its effect on a bound counts.
struct Frac {
  int64_t n, d;  // d > 0
  int e;         // -1, 0 or +1
};
Frac frac(int64_t n, int64_t d, int e = 0) { return d < 0 ? Frac{-n, -d, e} : Frac{n, d, e}; }
bool less(const Frac& a, const Frac& b) {
  const int64_t l = a.n * b.d, r = b.n * a.d;
  return l < r || (l == r && a.e < b.e);
}

// Narrows [lo, hi] to the t where -h < p0 + t dp + shift < h, with shift 0
// or an infinitesimal positive amount; false when none.
bool narrow(int64_t p0, int64_t dp, int64_t h, bool shifted, Frac& lo, Frac& hi) {
  if (dp == 0) return shifted ? (-h <= p0 && p0 < h) : (-h < p0 && p0 < h);
  const int e = shifted ? (dp > 0 ? -1 : 1) : 0;
  Frac a = frac(-h - p0, dp, e), b = frac(h - p0, dp, e);
  if (less(b, a)) std::swap(a, b);
  if (less(lo, a)) lo = a;
  if (less(b, hi)) hi = b;
  return true;
}

// A line's fragment at a pixel: attributes at parameter t along it.
void lineFragment(const RasterState& s, const RasterVertex& a, const RasterVertex& b, int32_t x, int32_t y, double t,
                  double coverage, FragmentSink& out) {
  const RasterVertex* v[2] = {&a, &b};
  double w[2] = {1.0 - t, t};
  Fragment f{x, y, 0.0, {}, 0.0, coverage};
  if (s.textured) {
    // The weights change along the line by one over its length in pixels.
    const double dx = static_cast<double>(b.x - a.x) / SUBPIXEL_ONE, dy = static_cast<double>(b.y - a.y) / SUBPIXEL_ONE;
    const double along = 1.0 / std::sqrt(dx * dx + dy * dy);
    const WeightGradients g{{-along, along, 0.0}, {0.0, 0.0, 0.0}};
    interpolate(s, v, w, 2, f, &g);
  } else {
    interpolate(s, v, w, 2, f);
  }
  out.fragment(f);
}

double along(int64_t c, int64_t from, int64_t delta) {
  return std::clamp(static_cast<double>(c - from) / static_cast<double>(delta), 0.0, 1.0);
}

}  // namespace

bool diamondExit(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy) {
  // In the turned frame u = x + y, v = x - y (about the centre) the diamond is
  // the open square |u| < 1/2, |v| < 1/2 pixel. GL perturbs the segment so
  // that one running exactly along diamond boundaries (a horizontal line on a
  // pixel edge touches only the diamonds' corners) goes one way: here by an
  // infinitesimal step right and down the screen, which moves u and leaves v.
  const int64_t h = SUBPIXEL_HALF;
  const int64_t u0 = (ax - cx) + (ay - cy), v0 = (ax - cx) - (ay - cy);
  const int64_t du = (bx - ax) + (by - ay), dv = (bx - ax) - (by - ay);
  const int64_t u1 = u0 + du, v1 = v0 + dv;
  if (-h <= u1 && u1 < h && std::llabs(v1) < h) return false;  // ends inside: it never exits
  Frac lo{0, 1, 0}, hi{1, 1, 0};
  if (!narrow(u0, du, h, true, lo, hi) || !narrow(v0, dv, h, false, lo, hi)) return false;
  return less(lo, hi);
}

uint64_t rasterTriangle(const RasterState& s, const RasterVertex vin[3], FragmentSink& out) {
  const RasterVertex* v[3] = {&vin[0], &vin[1], &vin[2]};
  int64_t area = edgeAt(*v[0], *v[1], v[2]->x, v[2]->y);
  if (area == 0) return 0;
  if (area < 0) {
    std::swap(v[1], v[2]);
    area = -area;
  }
  const RasterVertex* ea[3] = {v[1], v[2], v[0]};  // edge k runs from ea[k] to eb[k], opposite v[k]
  const RasterVertex* eb[3] = {v[2], v[0], v[1]};
  bool inclusive[3];
  for (int k = 0; k < 3; ++k) inclusive[k] = topLeft(*ea[k], *eb[k]);
  auto inside = [&](int64_t px, int64_t py, int64_t* e) {
    for (int k = 0; k < 3; ++k) {
      e[k] = edgeAt(*ea[k], *eb[k], px, py);
      if (e[k] < 0 || (e[k] == 0 && !inclusive[k])) return false;
    }
    return true;
  };
  const int64_t minX = std::min({v[0]->x, v[1]->x, v[2]->x}), maxX = std::max({v[0]->x, v[1]->x, v[2]->x});
  const int64_t minY = std::min({v[0]->y, v[1]->y, v[2]->y}), maxY = std::max({v[0]->y, v[1]->y, v[2]->y});
  int64_t i0, i1, j0, j1;
  if (s.antialias) {
    i0 = floorDiv(minX, SUBPIXEL_ONE), i1 = floorDiv(maxX, SUBPIXEL_ONE);
    j0 = floorDiv(minY, SUBPIXEL_ONE), j1 = floorDiv(maxY, SUBPIXEL_ONE);
  } else {
    i0 = ceilDiv(minX - SUBPIXEL_HALF, SUBPIXEL_ONE), i1 = floorDiv(maxX - SUBPIXEL_HALF, SUBPIXEL_ONE);
    j0 = ceilDiv(minY - SUBPIXEL_HALF, SUBPIXEL_ONE), j1 = floorDiv(maxY - SUBPIXEL_HALF, SUBPIXEL_ONE);
  }
  const Clip c = clipOf(s);
  limit(i0, i1, c.left, c.right);
  limit(j0, j1, c.top, c.bottom);
  uint64_t covered = 0;
  const double inverseArea = 1.0 / static_cast<double>(area);
  // d(e_k)/dx = -(eb.y - ea.y), d(e_k)/dy = eb.x - ea.x in sub-pixel units.
  WeightGradients g{};
  for (int k = 0; k < 3; ++k) {
    g.x[k] = -static_cast<double>(eb[k]->y - ea[k]->y) * SUBPIXEL_ONE * inverseArea;
    g.y[k] = static_cast<double>(eb[k]->x - ea[k]->x) * SUBPIXEL_ONE * inverseArea;
  }
  for (int64_t j = j0; j <= j1; ++j) {
    for (int64_t i = i0; i <= i1; ++i) {
      const int64_t px = i * SUBPIXEL_ONE + SUBPIXEL_HALF, py = j * SUBPIXEL_ONE + SUBPIXEL_HALF;
      int64_t e[3];
      double coverage = 1.0;
      if (s.antialias) {
        int n = 0;
        for (int q = 0; q < AA_GRID; ++q)
          for (int p = 0; p < AA_GRID; ++p)
            n += inside(i * SUBPIXEL_ONE + AA_FIRST + p * AA_STEP, j * SUBPIXEL_ONE + AA_FIRST + q * AA_STEP, e);
        if (n == 0) continue;
        coverage = n / AA_SAMPLES;
        for (int k = 0; k < 3; ++k) e[k] = edgeAt(*ea[k], *eb[k], px, py);
      } else if (!inside(px, py, e)) {
        continue;
      }
      const auto x = static_cast<int32_t>(i), y = static_cast<int32_t>(j);
      ++covered;
      if (polygonStippleOff(s, x, y)) continue;
      double w[3];
      for (int k = 0; k < 3; ++k) w[k] = static_cast<double>(e[k]) * inverseArea;
      Fragment f{x, y, 0.0, {}, 0.0, coverage};
      interpolate(s, v, w, 3, f, &g);
      out.fragment(f);
    }
  }
  return covered;
}

uint64_t rasterLine(const RasterState& s, const RasterVertex& a, const RasterVertex& b, FragmentSink& out) {
  const int64_t dx = b.x - a.x, dy = b.y - a.y;
  if (dx == 0 && dy == 0) return 0;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int direction = (xMajor ? dx : dy) > 0 ? 1 : -1;
  const Clip c = clipOf(s);
  const int32_t width = std::max(s.size, 1);
  uint64_t covered = 0;
  auto emit = [&](int32_t x, int32_t y, double t, double coverage) {
    ++covered;
    if (lineStippleOff(s, xMajor, x, y, direction)) return;
    lineFragment(s, a, b, x, y, t, coverage, out);
  };
  // The major axis as (major, minor) pairs, so one walk serves both kinds.
  const int64_t aMaj = xMajor ? a.x : a.y, aMin = xMajor ? a.y : a.x;
  const int64_t dMaj = xMajor ? dx : dy, dMin = xMajor ? dy : dx;
  const int32_t majFrom = xMajor ? c.left : c.top, majTo = xMajor ? c.right : c.bottom;
  const int32_t minFrom = xMajor ? c.top : c.left, minTo = xMajor ? c.bottom : c.right;
  auto pixel = [&](int64_t maj, int64_t min, double t, double coverage) {
    const auto x = static_cast<int32_t>(xMajor ? maj : min), y = static_cast<int32_t>(xMajor ? min : maj);
    emit(x, y, t, coverage);
  };

  if (s.antialias) {
    // The rectangle of the line's width along the segment, sampled.
    const double len = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    const double ux = dx / len, uy = dy / len, half = width * SUBPIXEL_ONE / 2.0;
    const auto reach = static_cast<int64_t>(std::ceil(half)) + SUBPIXEL_ONE;
    int64_t i0 = floorDiv(std::min(a.x, b.x) - reach, SUBPIXEL_ONE),
            i1 = floorDiv(std::max(a.x, b.x) + reach, SUBPIXEL_ONE);
    int64_t j0 = floorDiv(std::min(a.y, b.y) - reach, SUBPIXEL_ONE),
            j1 = floorDiv(std::max(a.y, b.y) + reach, SUBPIXEL_ONE);
    limit(i0, i1, c.left, c.right);
    limit(j0, j1, c.top, c.bottom);
    for (int64_t j = j0; j <= j1; ++j) {
      for (int64_t i = i0; i <= i1; ++i) {
        int n = 0;
        for (int q = 0; q < AA_GRID; ++q) {
          for (int p = 0; p < AA_GRID; ++p) {
            const double rx = static_cast<double>(i * SUBPIXEL_ONE + AA_FIRST + p * AA_STEP - a.x);
            const double ry = static_cast<double>(j * SUBPIXEL_ONE + AA_FIRST + q * AA_STEP - a.y);
            const double on = rx * ux + ry * uy, across = std::fabs(rx * uy - ry * ux);
            n += on >= 0.0 && on <= len && across <= half;
          }
        }
        if (n == 0) continue;
        const double rx = static_cast<double>(i * SUBPIXEL_ONE + SUBPIXEL_HALF - a.x);
        const double ry = static_cast<double>(j * SUBPIXEL_ONE + SUBPIXEL_HALF - a.y);
        const double t = std::clamp((rx * ux + ry * uy) / len, 0.0, 1.0);
        emit(static_cast<int32_t>(i), static_cast<int32_t>(j), t, n / AA_SAMPLES);
      }
    }
    return covered;
  }

  int64_t m0 = floorDiv(std::min(aMaj, aMaj + dMaj), SUBPIXEL_ONE) - 1;
  int64_t m1 = floorDiv(std::max(aMaj, aMaj + dMaj), SUBPIXEL_ONE) + 1;
  limit(m0, m1, majFrom, majTo);
  for (int64_t m = m0; m <= m1; ++m) {
    const int64_t centre = m * SUBPIXEL_ONE + SUBPIXEL_HALF;
    const double minor =
        static_cast<double>(aMin) + static_cast<double>(centre - aMaj) * dMin / static_cast<double>(dMaj);
    const double t = along(centre, aMaj, dMaj);
    if (width <= 1) {
      const int64_t n0 = static_cast<int64_t>(std::floor(minor / SUBPIXEL_ONE));
      for (int64_t n = std::max<int64_t>(n0 - 1, minFrom); n <= std::min<int64_t>(n0 + 1, int64_t{minTo} - 1); ++n) {
        const int64_t cMin = n * SUBPIXEL_ONE + SUBPIXEL_HALF;
        const bool lit =
            xMajor ? diamondExit(a.x, a.y, b.x, b.y, centre, cMin) : diamondExit(a.x, a.y, b.x, b.y, cMin, centre);
        if (lit) pixel(m, n, t, 1.0);
      }
    } else {
      // Columns (rows) whose centre lies in the half-open span from the first end.
      const bool inSpan =
          dMaj > 0 ? (centre >= aMaj && centre < aMaj + dMaj) : (centre <= aMaj && centre > aMaj + dMaj);
      if (!inSpan) continue;
      const auto start = static_cast<int64_t>(std::floor(minor / SUBPIXEL_ONE + 0.5 - width / 2.0));
      for (int64_t n = std::max<int64_t>(start, minFrom); n <= std::min<int64_t>(start + width - 1, int64_t{minTo} - 1);
           ++n)
        pixel(m, n, t, 1.0);
    }
  }
  return covered;
}

uint64_t rasterPoint(const RasterState& s, const RasterVertex& v, FragmentSink& out) {
  const int32_t size = std::max(s.size, 1);
  const Clip c = clipOf(s);
  uint64_t covered = 0;
  auto emit = [&](int64_t i, int64_t j, double coverage) {
    ++covered;
    Fragment f{static_cast<int32_t>(i), static_cast<int32_t>(j), v.z, {}, v.fog, coverage};
    for (int k = 0; k < 4; ++k) f.color[k] = v.color[k];
    f.s = v.s, f.t = v.t;  // a point's coordinates do not change over it
    out.fragment(f);
  };
  if (s.antialias) {
    const double radius = size * SUBPIXEL_ONE / 2.0;
    const auto reach = static_cast<int64_t>(std::ceil(radius)) + 1;
    int64_t i0 = floorDiv(v.x - reach, SUBPIXEL_ONE), i1 = floorDiv(v.x + reach, SUBPIXEL_ONE);
    int64_t j0 = floorDiv(v.y - reach, SUBPIXEL_ONE), j1 = floorDiv(v.y + reach, SUBPIXEL_ONE);
    limit(i0, i1, c.left, c.right);
    limit(j0, j1, c.top, c.bottom);
    for (int64_t j = j0; j <= j1; ++j)
      for (int64_t i = i0; i <= i1; ++i) {
        int n = 0;
        for (int q = 0; q < AA_GRID; ++q)
          for (int p = 0; p < AA_GRID; ++p) {
            const double rx = static_cast<double>(i * SUBPIXEL_ONE + AA_FIRST + p * AA_STEP - v.x);
            const double ry = static_cast<double>(j * SUBPIXEL_ONE + AA_FIRST + q * AA_STEP - v.y);
            n += rx * rx + ry * ry <= radius * radius;
          }
        if (n > 0) emit(i, j, n / AA_SAMPLES);
      }
    return covered;
  }
  // Odd sizes centre on the pixel holding the position, even ones on the
  // nearest pixel corner.
  int64_t left, top;
  if (size % 2 == 1) {
    left = floorDiv(v.x, SUBPIXEL_ONE) - (size - 1) / 2;
    top = floorDiv(v.y, SUBPIXEL_ONE) - (size - 1) / 2;
  } else {
    left = floorDiv(v.x + SUBPIXEL_HALF, SUBPIXEL_ONE) - size / 2;
    top = floorDiv(v.y + SUBPIXEL_HALF, SUBPIXEL_ONE) - size / 2;
  }
  int64_t i0 = left, i1 = left + size - 1, j0 = top, j1 = top + size - 1;
  limit(i0, i1, c.left, c.right);
  limit(j0, j1, c.top, c.bottom);
  for (int64_t j = j0; j <= j1; ++j)
    for (int64_t i = i0; i <= i1; ++i) emit(i, j, 1.0);
  return covered;
}

}  // namespace sim::engine
