// Deterministic building blocks for the generated pictures: an integer hash,
// a seeded generator, periodic gradient and cellular noise, and a sine.
//
// Only +, -, *, /, sqrt and floor are used on floating-point values, so the
// results are the same bytes on every IEEE machine (the build turns off
// fused multiply-add). The C library's sin, pow and exp are avoided because
// their last bits differ between libraries.
#pragma once

#include <cstdint>

namespace qb::mkdata {

// ---------------------------------------------------------------------------
// Hash and generator
// ---------------------------------------------------------------------------

uint32_t Hash32(uint32_t x);
uint32_t Hash3(uint32_t x, uint32_t y, uint32_t seed);
// [0, 1) from the hash of a lattice point.
float HashUnit(uint32_t x, uint32_t y, uint32_t seed);

// xorshift64* generator; one per picture, seeded with a named constant.
struct Rng {
  uint64_t State;
};
Rng MakeRng(uint64_t seed);
uint32_t RngNext(Rng& rng);
float RngUnit(Rng& rng);                    // [0, 1)
float RngRange(Rng& rng, float lo, float hi);  // [lo, hi)
int RngBelow(Rng& rng, int n);              // 0..n-1, n >= 1

// ---------------------------------------------------------------------------
// Scalar helpers
// ---------------------------------------------------------------------------

constexpr double kPi = 3.14159265358979323846;

// sin and cos of an angle given in turns (1 turn = 360 degrees); absolute
// error below 1e-9.
double SinTurns(double turns);
double CosTurns(double turns);

float Clamp01(float v);
float Lerp(float a, float b, float t);
// 0 below e0, 1 above e1, a smooth cubic between.
float SmoothStep(float e0, float e1, float v);
// Wraps v into 0..period.
int WrapInt(int v, int period);

// ---------------------------------------------------------------------------
// Periodic noise: x, y in lattice cells; the pattern repeats every `period`
// cells in both directions, so a 256-texel texture sampled at
// (u / 256 * period, v / 256 * period) tiles seamlessly.
// ---------------------------------------------------------------------------

// Gradient noise, about -1..1.
float GradientNoise(float x, float y, int period, uint32_t seed);
// Sum of octaves, each at twice the frequency and `gain` times the amplitude
// of the one before, normalised to about -1..1.
float Fbm(float x, float y, int period, int octaves, float gain, uint32_t seed);
// 1 - |noise| summed over octaves: sharp crests, 0..1.
float RidgedFbm(float x, float y, int period, int octaves, float gain, uint32_t seed);

struct CellSample {
  float F1;       // distance to the nearest feature point, in cells
  float F2;       // distance to the second nearest
  uint32_t Id;    // hash of the nearest point's cell (wrapped), stable per cell
  float NearX;    // position of the nearest feature point (unwrapped)
  float NearY;
};
// Worley noise with one jittered feature point per cell.
CellSample CellNoise(float x, float y, int period, uint32_t seed, float jitter);

}  // namespace qb::mkdata
