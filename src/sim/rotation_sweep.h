#pragma once

// The plane geometry of a quarter turn about a rotator's axis, in the
// rotator's local frame: the axis is the y axis through the origin and the
// turn maps (x, z) to (z, -x). A cube's square cross-section sweeps through
// the cells that its four corners cross on their way round.

#include <cmath>
#include <cstdint>

namespace quillmar {

// The nearest integer to x; a value exactly halfway between two integers
// rounds towards dir (+1 up, -1 down).
inline int32_t RoundToIntInDirection(double x, int dir) {
  if (2.0 * x == std::floor(2.0 * x)) x += dir * 0.25;
  return static_cast<int32_t>(std::lround(x));
}

// -x when sign is below zero, else x (a sign of negative zero gives x).
inline double CopySign(double x, double sign) {
  return sign < 0.0 ? -x : x;
}

// The answer of one step of a corner's walk.
enum class ArcVisit { Continue, Blocked };

// Walks the quarter arc of the corner (cx, cz), which stands for the point
// (cx - 0.5, cz - 0.5), from its start to (cz - 0.5, 0.5 - cx), one crossed
// cell at a time in the order the corner enters them.
//
// A corner of the centre cell (at distance sqrt(0.5)) only calls
// centre_corner(ix, iz) with the first cell it enters; any other corner calls
// cell(ix, iz) for every cell it crosses. Either callback may answer Blocked,
// which stops the walk; the walk answers Blocked then, else Continue.
// bad_arc() is called (and must not return) if the walk ever reaches the
// axis or fails to end, which exact quarter-integer arithmetic rules out.
template <class CentreCorner, class Cell, class BadArc>
ArcVisit FollowCornerArc(int32_t cx, int32_t cz, CentreCorner&& centre_corner, Cell&& cell,
                         BadArc&& bad_arc) {
  const double a0 = cx - 0.5;
  const double b0 = cz - 0.5;
  const double r2 = a0 * a0 + b0 * b0;
  double x = a0;
  double z = b0;
  // Each boundary crossing moves one cell; a quarter arc of radius r crosses
  // fewer than 4 (r + 1) of them.
  const double max_crossings = 4.0 * (std::sqrt(r2) + 2.0);
  for (int crossings = 0;; ++crossings) {
    if (x == 0.0 || z == 0.0 || crossings > max_crossings) bad_arc();
    const int dx = z > 0.0 ? 1 : -1;
    const int dz = x < 0.0 ? 1 : -1;
    const int32_t ix = RoundToIntInDirection(x, dx);
    const int32_t iz = RoundToIntInDirection(z, dz);
    if (r2 == 0.5) return centre_corner(ix, iz);
    if (cell(ix, iz) == ArcVisit::Blocked) return ArcVisit::Blocked;

    // On to the next cell boundary the circle crosses.
    const double mx = ix + dx / 2.0;
    const double mz = iz + dz / 2.0;
    const double e = r2 - mx * mx;
    const bool below_near_edge = e >= (iz - 0.5) * (iz - 0.5);
    const bool below_far_edge = e >= (iz + 0.5) * (iz + 0.5);
    if (below_near_edge != below_far_edge) {
      x = mx;
      z = CopySign(std::sqrt(e), mz);
    } else {
      z = mz;
      x = CopySign(std::sqrt(r2 - mz * mz), mx);
    }
    if (x == b0 && z == -a0) return ArcVisit::Continue;
  }
}

}  // namespace quillmar
