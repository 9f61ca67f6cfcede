#pragma once

// Counter-based randomness: every draw is a hash of its coordinates, so any
// part of the market can be computed alone, in any order, and repeats exactly.

#include <cmath>
#include <cstdint>
#include <string_view>

namespace corvlib::sim {

inline uint64_t SplitMix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

inline uint64_t Hash(uint64_t a, uint64_t b) { return SplitMix(a ^ SplitMix(b)); }
inline uint64_t Hash(uint64_t a, uint64_t b, uint64_t c) { return Hash(Hash(a, b), c); }

inline uint64_t HashText(std::string_view text) {
  uint64_t h = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  return SplitMix(h);
}

// Uniform in [0, 1).
inline double Uniform(uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-53; }

// Standard normal (Box-Muller on two hashes).
inline double Normal(uint64_t h) {
  const double u1 = 1.0 - Uniform(h);  // (0, 1]
  const double u2 = Uniform(SplitMix(h));
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// Two independent standard normals from one hash (both halves of Box-Muller).
inline void NormalPair(uint64_t h, double& first, double& second) {
  const double r = std::sqrt(-2.0 * std::log(1.0 - Uniform(h)));
  const double angle = 6.283185307179586 * Uniform(SplitMix(h));
  first = r * std::cos(angle);
  second = r * std::sin(angle);
}

}  // namespace corvlib::sim
