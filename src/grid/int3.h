#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quillmar {

namespace wrapping {
// Signed 32-bit arithmetic that wraps instead of overflowing, as the grid
// maths is defined to.
constexpr int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t Mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t Neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
}  // namespace wrapping

// A cell of the grid, or a vector between cells: +x right, +y up, +z forward.
struct Int3 {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;

  constexpr Int3() = default;
  constexpr Int3(int32_t in_x, int32_t in_y, int32_t in_z) : x(in_x), y(in_y), z(in_z) {}

  friend constexpr bool operator==(const Int3&, const Int3&) = default;

  friend constexpr Int3 operator+(Int3 a, Int3 b) {
    return {wrapping::Add(a.x, b.x), wrapping::Add(a.y, b.y), wrapping::Add(a.z, b.z)};
  }
  friend constexpr Int3 operator-(Int3 a, Int3 b) {
    return {wrapping::Sub(a.x, b.x), wrapping::Sub(a.y, b.y), wrapping::Sub(a.z, b.z)};
  }
  friend constexpr Int3 operator-(Int3 a) {
    return {wrapping::Neg(a.x), wrapping::Neg(a.y), wrapping::Neg(a.z)};
  }
  friend constexpr Int3 operator*(Int3 a, int32_t k) {
    return {wrapping::Mul(a.x, k), wrapping::Mul(a.y, k), wrapping::Mul(a.z, k)};
  }
  friend constexpr Int3 operator*(int32_t k, Int3 a) { return a * k; }
  constexpr Int3& operator+=(Int3 o) { return *this = *this + o; }
  constexpr Int3& operator-=(Int3 o) { return *this = *this - o; }

  // "(x, y, z)", for messages and tests.
  std::string ToString() const;
};

// Packs a cell into one 64-bit key (21 bits per component). Cells of a model
// stay far inside +-2^20, so distinct cells give distinct keys.
constexpr uint64_t PackCell(Int3 c) {
  constexpr uint64_t mask = (uint64_t{1} << 21) - 1;
  return ((static_cast<uint64_t>(static_cast<uint32_t>(c.x)) & mask) << 42) |
         ((static_cast<uint64_t>(static_cast<uint32_t>(c.y)) & mask) << 21) |
         (static_cast<uint64_t>(static_cast<uint32_t>(c.z)) & mask);
}

struct Int3Hash {
  size_t operator()(const Int3& c) const noexcept {
    // splitmix64 finaliser: deterministic, no seed, spreads neighbouring cells.
    uint64_t h = PackCell(c) + 0x9e3779b97f4a7c15ull;
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
    return static_cast<size_t>(h ^ (h >> 31));
  }
};

}  // namespace quillmar

template <>
struct std::hash<quillmar::Int3> : quillmar::Int3Hash {};
