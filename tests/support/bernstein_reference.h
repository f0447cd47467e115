// Bezier curves and surfaces evaluated directly in double precision, for
// comparison with the driver's evaluators: the Bernstein polynomials from
// binomial coefficients and powers, not by the driver's recurrence.
#pragma once
#include <array>
#include <cmath>
#include <vector>

namespace zt {

// B(i, n)(t) = C(n, i) t^i (1 - t)^(n - i), the polynomials of degree n.
inline double bernstein(int i, int n, double t) {
  double binomial = 1.0;
  for (int k = 1; k <= i; ++k) binomial = binomial * (n - i + k) / k;
  return binomial * std::pow(t, i) * std::pow(1.0 - t, n - i);
}

// The derivative of B(i, n) with respect to t.
inline double bernsteinDerivative(int i, int n, double t) {
  if (n == 0) return 0.0;
  const double left = i > 0 ? bernstein(i - 1, n - 1, t) : 0.0;
  const double right = i < n ? bernstein(i, n - 1, t) : 0.0;
  return n * (left - right);
}

// A one-dimensional map: `order` points of k components, point i component c
// at points[i * k + c], over the domain u1 to u2.
struct ReferenceCurve {
  int k, order;
  double u1, u2;
  std::vector<double> points;

  std::vector<double> at(double u) const {
    const double t = (u - u1) / (u2 - u1);
    std::vector<double> out(k, 0.0);
    for (int i = 0; i < order; ++i)
      for (int c = 0; c < k; ++c) out[c] += bernstein(i, order - 1, t) * points[i * k + c];
    return out;
  }
};

// A two-dimensional map: point (i, j), i along u, component c at
// points[(i * vorder + j) * k + c].
struct ReferenceSurface {
  int k, uorder, vorder;
  double u1, u2, v1, v2;
  std::vector<double> points;

  // The point, or with du/dv set its partial derivative along the normalised
  // parameter of that direction.
  std::vector<double> at(double u, double v, bool du = false, bool dv = false) const {
    const double s = (u - u1) / (u2 - u1), t = (v - v1) / (v2 - v1);
    std::vector<double> out(k, 0.0);
    for (int i = 0; i < uorder; ++i)
      for (int j = 0; j < vorder; ++j) {
        const double bu = du ? bernsteinDerivative(i, uorder - 1, s) : bernstein(i, uorder - 1, s);
        const double bv = dv ? bernsteinDerivative(j, vorder - 1, t) : bernstein(j, vorder - 1, t);
        for (int c = 0; c < k; ++c) out[c] += bu * bv * points[(i * vorder + j) * k + c];
      }
    return out;
  }

  // The unit normal du x dv of a three-component map, or of the projection
  // of a four-component (rational) one.
  std::array<double, 3> unitNormal(double u, double v) const {
    std::vector<double> p = at(u, v), a = at(u, v, true, false), b = at(u, v, false, true);
    if (k == 4) {
      // d(p / w) = (dp w - p dw) / w^2; the positive 1 / w^2 drops out.
      for (int c = 0; c < 3; ++c) {
        a[c] = a[c] * p[3] - p[c] * a[3];
        b[c] = b[c] * p[3] - p[c] * b[3];
      }
    }
    std::array<double, 3> n = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& x : n) x /= length;
    return n;
  }
};

}  // namespace zt
