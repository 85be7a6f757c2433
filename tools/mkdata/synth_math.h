// Elementary functions for the synthesizer built from plain IEEE additions,
// multiplications and divisions only. The C library picks different code
// for its sin, tan, exp and pow on processors with and without fused
// multiply-add, and those may round differently in the last bit; the
// soundtrack must come out byte for byte the same everywhere, so it uses
// these instead. Accuracy is within a few units in the last place over the
// ranges the synthesizer uses, far below anything audible.
#pragma once

#include <array>
#include <cmath>

namespace qb::mkdata::synth {

inline constexpr double kLn2 = 0.69314718055994530942;
inline constexpr double kHalfPi = 1.57079632679489661923;
inline constexpr double kTwoPi = 6.28318530717958647692;

namespace detail {

// 1/n! for n = 0..N-1, exact to double rounding of each step.
template <int N>
constexpr std::array<double, N> InverseFactorials() {
  std::array<double, N> c{};
  c[0] = 1.0;
  for (int n = 1; n < N; ++n) c[n] = c[n - 1] / n;
  return c;
}

inline constexpr int kSeriesLength = 24;
inline constexpr auto kInverseFactorial = InverseFactorials<kSeriesLength>();

// Horner evaluation of sum c[first + step*i] * x^i for i = 0..count-1.
constexpr double Series(double x, int first, int step, int count, const double* sign) {
  double sum = 0.0;
  for (int i = count - 1; i >= 0; --i) sum = sum * x + sign[i & 1] * kInverseFactorial[first + step * i];
  return sum;
}

inline constexpr double kPlus[2] = {1.0, 1.0};
inline constexpr double kAlternating[2] = {1.0, -1.0};

// sin and cos for |x| <= pi/2: the last terms kept (x^21/21!, x^22/22!)
// are below 1e-16 there.
inline double SinNear(double x) { return x * Series(x * x, 1, 2, 11, kAlternating); }
inline double CosNear(double x) { return Series(x * x, 0, 2, 12, kAlternating); }

}  // namespace detail

// 2^x. The integer part is exact (ldexp); the fraction goes through the
// series of e^(f ln 2) with f in [0, 1), whose terms are below 1e-17 by degree 17.
inline double Exp2(double x) {
  const double whole = std::floor(x);
  const double y = (x - whole) * kLn2;
  return std::ldexp(detail::Series(y, 0, 1, 18, detail::kPlus), static_cast<int>(whole));
}

// log2(x) for x > 0: the exponent is exact (frexp); the mantissa m in
// [0.5, 1) goes through ln m = 2 atanh((m - 1) / (m + 1)), |s| <= 1/3.
inline double Log2(double x) {
  int exponent = 0;
  const double m = std::frexp(x, &exponent);
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  constexpr int kTerms = 18;
  double sum = 0.0;
  for (int n = kTerms - 1; n >= 0; --n) sum = sum * s2 + 1.0 / (2 * n + 1);
  return exponent + 2.0 * s * sum / kLn2;
}

inline double Exp(double x) { return Exp2(x / kLn2); }
inline double Log(double x) { return Log2(x) * kLn2; }
inline double Pow(double base, double exponent) { return Exp2(exponent * Log2(base)); }

// sin(x) for any x: reduced to [-pi, pi], then folded into [-pi/2, pi/2].
inline double Sin(double x) {
  x -= kTwoPi * std::nearbyint(x / kTwoPi);
  if (x > kHalfPi) x = 2.0 * kHalfPi - x;
  if (x < -kHalfPi) x = -2.0 * kHalfPi - x;
  return detail::SinNear(x);
}

inline double Cos(double x) { return Sin(x + kHalfPi); }

// tan(x) for 0 <= x < pi/2, where the filters use it.
inline double Tan(double x) { return detail::SinNear(x) / detail::CosNear(x); }

}  // namespace qb::mkdata::synth
