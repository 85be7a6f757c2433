// Hash, generator, sine and periodic noise for the generated pictures.
#include "picture_noise.h"

#include <cmath>

namespace qb::mkdata {

// ---------------------------------------------------------------------------
// Hash and generator
// ---------------------------------------------------------------------------

uint32_t Hash32(uint32_t x) {
  // A 32-bit integer mixer (two multiply-xorshift rounds); well spread low bits.
  x ^= x >> 16;
  // Each xorshift folds high bits down into low ones and each odd multiply spreads low bits
  // upward; an odd multiplier is invertible mod 2^32, so the whole mixer is a bijection on 32-bit
  // values.
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// The seed is mixed first, then folded into y's hash, then into x's, so every input goes through a
// full mix; the different multipliers on x and y stop the two coordinates from being treated
// alike.
uint32_t Hash3(uint32_t x, uint32_t y, uint32_t seed) {
  return Hash32(x * 0x9e3779b1U ^ Hash32(y * 0x85ebca77U ^ Hash32(seed + 0x27d4eb2fU)));
}

namespace {
// A float has a 24-bit significand, so every 24-bit integer scaled by 2^-24 is exact and the
// largest, (2^24 - 1) / 2^24, stays below 1.
constexpr float kInv2Pow24 = 1.0f / 16777216.0f;  // 24 hash bits to [0, 1)
}

float HashUnit(uint32_t x, uint32_t y, uint32_t seed) {
  return float(Hash3(x, y, seed) >> 8) * kInv2Pow24;
}

Rng MakeRng(uint64_t seed) {
  // The state must never be 0; the odd constant keeps it away from 0 for any seed.
  return Rng{seed * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL};
}

// The state is updated by the three shifts alone; the final multiply only shapes the output, whose
// top 32 bits are the best mixed.
uint32_t RngNext(Rng& rng) {
  uint64_t x = rng.State;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  rng.State = x;
  return uint32_t((x * 0x2545f4914f6cdd1dULL) >> 32);
}

float RngUnit(Rng& rng) { return float(RngNext(rng) >> 8) * kInv2Pow24; }

float RngRange(Rng& rng, float lo, float hi) { return lo + (hi - lo) * RngUnit(rng); }

// Multiply-high scales a 32-bit draw into 0..n-1 without a modulo: for n = 57, a draw of 2^31
// gives 28.
int RngBelow(Rng& rng, int n) { return int((uint64_t(RngNext(rng)) * uint64_t(n)) >> 32); }

// ---------------------------------------------------------------------------
// Scalar helpers
// ---------------------------------------------------------------------------

double SinTurns(double turns) {
  // Reduce to -1/4..1/4 turn, where the odd Taylor series up to x^15 is
  // accurate to about 1e-11.
  double r = turns - std::floor(turns + 0.5);  // -0.5 .. 0.5
  // Folds by sin(1/2 - r) = sin(r): turns 0.3 gives r 0.3, folded to 0.2, since sin 108 degrees
  // equals sin 72.
  if (r > 0.25) r = 0.5 - r;
  if (r < -0.25) r = -0.5 - r;
  const double x = r * 2.0 * kPi;
  const double x2 = x * x;
  double term = x;
  double sum = x;
  // Terms x^3 through x^15, each got from the one before by -x^2 / ((2k)(2k + 1)).
  for (int k = 1; k <= 7; ++k) {
    term = -term * x2 / double((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

// A quarter-turn shift reuses the sine's reduction, so cosine has the same accuracy.
double CosTurns(double turns) { return SinTurns(turns + 0.25); }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

float SmoothStep(float e0, float e1, float v) {
  const float t = Clamp01((v - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}

// C++ % keeps the sign of v, so a negative remainder is lifted by one period: WrapInt(-1, 8) gives
// 7. period must be positive.
int WrapInt(int v, int period) {
  const int m = v % period;
  return m < 0 ? m + period : m;
}

// ---------------------------------------------------------------------------
// Periodic noise
// ---------------------------------------------------------------------------

namespace {

constexpr float kDiag = 0.70710678f;  // 1 / sqrt(2)
// Eight unit gradients; picking from a fixed table keeps trigonometry out.
constexpr float kGradX[8] = {1, -1, 0, 0, kDiag, -kDiag, kDiag, -kDiag};
// Four axis and four diagonal directions, all of length 1.
constexpr float kGradY[8] = {0, 0, 1, -1, kDiag, kDiag, -kDiag, -kDiag};
// Gradient noise with unit gradients peaks near 0.7; this brings it to about 1.
constexpr float kGradientNoiseScale = 1.41f;

// 6t^5 - 15t^4 + 10t^3: its first and second derivatives are zero at 0 and 1, so cell borders
// leave no crease.
float Quintic(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// Corners are wrapped before hashing, so lattice points ix and ix + period get the same gradient
// and the noise tiles; the low 3 hash bits pick it.
float CornerDot(int ix, int iy, int period, uint32_t seed, float dx, float dy) {
  const uint32_t h =
      Hash3(uint32_t(WrapInt(ix, period)), uint32_t(WrapInt(iy, period)), seed) & 7U;
  return kGradX[h] * dx + kGradY[h] * dy;
}

}  // namespace

// floor, not truncation, keeps negative inputs right: x = -0.25 gives corner -1 and offset 0.75.
float GradientNoise(float x, float y, int period, uint32_t seed) {
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const int ix = int(fx);
  const int iy = int(fy);
  const float dx = x - fx;
  const float dy = y - fy;
  const float n00 = CornerDot(ix, iy, period, seed, dx, dy);
  const float n10 = CornerDot(ix + 1, iy, period, seed, dx - 1.0f, dy);
  const float n01 = CornerDot(ix, iy + 1, period, seed, dx, dy - 1.0f);
  const float n11 = CornerDot(ix + 1, iy + 1, period, seed, dx - 1.0f, dy - 1.0f);
  const float sx = Quintic(dx);
  const float sy = Quintic(dy);
  return kGradientNoiseScale * Lerp(Lerp(n00, n10, sx), Lerp(n01, n11, sx), sy);
}

// Octave o uses seed + 101 * o and doubles coordinates and period together, so every octave still
// tiles over the first period. With gain 0.55 and five octaves the weights sum to about 2.11,
// which divides the total.
float Fbm(float x, float y, int period, int octaves, float gain, uint32_t seed) {
  float sum = 0.0f;
  float amp = 1.0f;
  float norm = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * GradientNoise(x, y, period, seed + uint32_t(o) * 101U);
    norm += amp;
    amp *= gain;
    x *= 2.0f;
    y *= 2.0f;
    period *= 2;
  }
  return sum / norm;
}

// Squaring 1 - |n| sharpens the crests where the noise crosses zero; octaves use seed steps of
// 131.
float RidgedFbm(float x, float y, int period, int octaves, float gain, uint32_t seed) {
  float sum = 0.0f;
  float amp = 1.0f;
  float norm = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    const float n = 1.0f - std::fabs(GradientNoise(x, y, period, seed + uint32_t(o) * 131U));
    sum += amp * n * n;
    norm += amp;
    amp *= gain;
    x *= 2.0f;
    y *= 2.0f;
    period *= 2;
  }
  return sum / norm;
}

// Searches the 3 x 3 cells around the point; F1 and F2 start at 1e9 so the first two distances
// replace them.
CellSample CellNoise(float x, float y, int period, uint32_t seed, float jitter) {
  const int ix = int(std::floor(x));
  const int iy = int(std::floor(y));
  CellSample s{1e9f, 1e9f, 0, 0.0f, 0.0f};
  for (int oy = -1; oy <= 1; ++oy) {
    for (int ox = -1; ox <= 1; ++ox) {
      const int cx = ix + ox;
      const int cy = iy + oy;
      const uint32_t wx = uint32_t(WrapInt(cx, period));
      const uint32_t wy = uint32_t(WrapInt(cy, period));
      // Feature positions use unwrapped cells, so distances across the tile seam are true, while
      // the hashes use wrapped cells; jitter 1 lets a point move half a cell each way, jitter 0
      // centres it.
      const float px = float(cx) + 0.5f + jitter * (HashUnit(wx, wy, seed) - 0.5f);
      const float py = float(cy) + 0.5f + jitter * (HashUnit(wx, wy, seed ^ 0x5bd1e995U) - 0.5f);
      const float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
      // A new nearest pushes the old nearest down to second.
      if (d < s.F1) {
        s.F2 = s.F1;
        s.F1 = d;
        s.Id = Hash3(wx, wy, seed ^ 0x68e31da4U);
        s.NearX = px;
        s.NearY = py;
      } else if (d < s.F2) {
        s.F2 = d;
      }
    }
  }
  return s;
}

}  // namespace qb::mkdata
