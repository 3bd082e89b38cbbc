// An independent check of the shape sweeps: the distance between the
// cylinder and a convex target by GJK on support functions, in doubles.
// Along a straight motion that distance is convex in time, so the first
// contact is a bisection before the minimum a ternary search finds.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace oracle {

struct V3 {
  double x = 0, y = 0, z = 0;
  V3 operator+(const V3 &b) const { return {x + b.x, y + b.y, z + b.z}; }
  V3 operator-(const V3 &b) const { return {x - b.x, y - b.y, z - b.z}; }
  V3 operator*(double f) const { return {x * f, y * f, z * f}; }
  double Dot(const V3 &b) const { return x * b.x + y * b.y + z * b.z; }
};

using Support = std::function<V3(const V3 &)>;

inline Support Cylinder(const V3 &centre, double r, double h) {
  return [=](const V3 &d) {
    const double lx = std::sqrt(d.x * d.x + d.z * d.z);
    V3 p = centre;
    if (lx > 1e-300) {
      p.x += r * d.x / lx;
      p.z += r * d.z / lx;
    }
    p.y += d.y >= 0 ? h : -h;
    return p;
  };
}

inline Support Points(std::vector<V3> points) {
  return [points = std::move(points)](const V3 &d) {
    V3 best = points[0];
    for (const V3 &p : points) {
      if (p.Dot(d) > best.Dot(d))
        best = p;
    }
    return best;
  };
}

inline Support Box(const V3 &c, const V3 &e) {
  return [=](const V3 &d) {
    return V3{c.x + (d.x >= 0 ? e.x : -e.x), c.y + (d.y >= 0 ? e.y : -e.y),
              c.z + (d.z >= 0 ? e.z : -e.z)};
  };
}

// The point of the hull of the simplex nearest the origin; the simplex is
// cut to the points of the face it lies on.
inline V3 Nearest(std::vector<V3> &simplex) {
  const std::size_t n = simplex.size();
  double bestNorm = 1e300;
  V3 best;
  unsigned bestMask = 0;
  for (unsigned mask = 1; mask < (1u << n); ++mask) {
    std::vector<V3> pts;
    for (std::size_t i = 0; i < n; ++i) {
      if (mask & (1u << i))
        pts.push_back(simplex[i]);
    }
    const std::size_t k = pts.size() - 1;
    // Minimise |p0 + sum mu_i (p_i - p0)|: normal equations.
    double m[3][4] = {};
    for (std::size_t i = 0; i < k; ++i) {
      const V3 ei = pts[i + 1] - pts[0];
      for (std::size_t j = 0; j < k; ++j)
        m[i][j] = ei.Dot(pts[j + 1] - pts[0]);
      m[i][3] = -ei.Dot(pts[0]);
    }
    bool singular = false;
    for (std::size_t c = 0; c < k && !singular; ++c) {
      std::size_t pivot = c;
      for (std::size_t r = c + 1; r < k; ++r) {
        if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
          pivot = r;
      }
      if (std::fabs(m[pivot][c]) < 1e-18) {
        singular = true;
        break;
      }
      for (std::size_t j = 0; j < 4; ++j)
        std::swap(m[c][j], m[pivot][j]);
      for (std::size_t r = 0; r < k; ++r) {
        if (r == c)
          continue;
        const double f = m[r][c] / m[c][c];
        for (std::size_t j = 0; j < 4; ++j)
          m[r][j] -= f * m[c][j];
      }
    }
    if (singular)
      continue;
    double mu[3] = {};
    double sum = 0;
    bool inside = true;
    for (std::size_t i = 0; i < k; ++i) {
      mu[i] = m[i][3] / m[i][i];
      sum += mu[i];
      if (mu[i] <= 0)
        inside = false;
    }
    if (!inside || sum >= 1)
      continue;
    V3 p = pts[0];
    for (std::size_t i = 0; i < k; ++i)
      p = p + (pts[i + 1] - pts[0]) * mu[i];
    if (p.Dot(p) < bestNorm) {
      bestNorm = p.Dot(p);
      best = p;
      bestMask = mask;
    }
  }
  std::vector<V3> kept;
  for (std::size_t i = 0; i < n; ++i) {
    if (bestMask & (1u << i))
      kept.push_back(simplex[i]);
  }
  simplex = kept;
  return best;
}

inline double Distance(const Support &a, const Support &b) {
  auto diff = [&](const V3 &d) { return a(d) - b(d * -1.0); };
  V3 v = diff({1, 0, 0});
  std::vector<V3> simplex{v};
  for (int iter = 0; iter < 200; ++iter) {
    const double vv = v.Dot(v);
    if (vv < 1e-18)
      return 0;
    const V3 w = diff(v * -1.0);
    if (vv - v.Dot(w) <= 1e-9 * std::max(1.0, vv))
      break;
    if (simplex.size() == 4)
      return 0;
    simplex.push_back(w);
    v = Nearest(simplex);
    if (simplex.size() == 4)
      return 0;
  }
  return std::sqrt(v.Dot(v));
}

// The first time in [0, 1] at which the cylinder moving from a along v
// touches the target; none when it never does.
inline std::optional<double> FirstContact(const Support &target, const V3 &a,
                                          const V3 &v, double r, double h) {
  auto at = [&](double t) {
    return Distance(Cylinder(a + v * t, r, h), target);
  };
  constexpr double kTouch = 1e-6;
  if (at(0) <= kTouch)
    return 0.0;
  // Any touching time bounds the first one; stop at the first found.
  double lo = 0, hi = 1;
  std::optional<double> touching;
  for (int i = 0; i < 100 && !touching; ++i) {
    const double m1 = lo + (hi - lo) / 3;
    const double m2 = hi - (hi - lo) / 3;
    const double d1 = at(m1);
    const double d2 = at(m2);
    if (d1 <= kTouch) {
      touching = m1;
    } else if (d2 <= kTouch) {
      touching = m2;
    } else if (d1 < d2) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  if (!touching && at((lo + hi) / 2) <= kTouch)
    touching = (lo + hi) / 2;
  if (!touching)
    return std::nullopt;
  double tMin = *touching;
  double clear = 0;
  for (int i = 0; i < 60; ++i) {
    const double m = (clear + tMin) / 2;
    (at(m) <= kTouch ? tMin : clear) = m;
  }
  return tMin;
}

} // namespace oracle
