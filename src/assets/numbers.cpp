// Decimal text to numbers, as the text formats (ASE lines, the PPM header)
// write them. The grammar is strict: a trailing blank, a comma or a second
// sign makes the whole text unconvertible, and the callers decide what an
// unconvertible field means.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "assets/assets_local.h"

namespace qb {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips leading blanks and tabs and an optional sign; returns the rest.
std::string_view SkipLeadAndSign(std::string_view text, bool* negative) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  *negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    *negative = text[i] == '-';
    ++i;
  }
  return text.substr(i);
}

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
// Digits and point, then an optional exponent, as ConvertReal has checked
// them: where the digits as a whole number w are at most 2^53 and the power
// of ten p is at most 22 either way, w and 10^p are exact doubles and one
// multiplication or division rounds correctly, so the result is the
// correctly rounded value (the classic fast path of decimal conversion).
bool ExactFastPath(std::string_view text, double* value) {
  constexpr uint64_t kExactLimit = uint64_t(1) << 53;
  constexpr int kMaxExactPower = 22;
  constexpr int kExponentCap = 100000;  // far past any double; keeps the sum from overflowing
  static constexpr double kPowers[kMaxExactPower + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  uint64_t w = 0;
  int power = 0;
  size_t i = 0;
  bool point = false;
  for (; i < text.size() && (IsDigit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      point = true;
      continue;
    }
    if (w > (kExactLimit - 9) / 10) return false;  // more digits than the fast path takes
    w = w * 10 + uint64_t(text[i] - '0');
    if (point) --power;
  }
  if (i < text.size()) {  // E or e, a sign, digits
    ++i;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    int exponent = 0;
    for (; i < text.size(); ++i) exponent = std::min(kExponentCap, exponent * 10 + (text[i] - '0'));
    power += negative ? -exponent : exponent;
  }
  if (w == 0) {
    *value = 0.0;
    return true;
  }
  if (power < -kMaxExactPower || power > kMaxExactPower) return false;
  *value = power < 0 ? double(w) / kPowers[-power] : double(w) * kPowers[power];
  return true;
}
#endif

}  // namespace

bool IsDecimalInteger(std::string_view text) {
  bool negative = false;
  const std::string_view digits = SkipLeadAndSign(text, &negative);
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), IsDigit);
}

bool ConvertInteger(std::string_view text, int16_t* value) {
  bool negative = false;
  const std::string_view digits = SkipLeadAndSign(text, &negative);
  if (digits.empty()) return false;
  // Accumulate with a bound just past the 16-bit range so long texts cannot overflow.
  constexpr int32_t kBound = 32768;
  int32_t v = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - '0');
    if (v > kBound) v = kBound + 1;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) {
    return false;
  }
  *value = static_cast<int16_t>(v);
  return true;
}

bool ConvertReal(std::string_view text, double* value) {
  bool negative = false;
  const std::string_view body = SkipLeadAndSign(text, &negative);
  // Check the grammar first: from_chars alone would accept "inf", "nan" and
  // hexadecimal forms, and would stop quietly at the first stray character.
  size_t i = 0;
  size_t mantissaDigits = 0;
  while (i < body.size() && IsDigit(body[i])) ++i, ++mantissaDigits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && IsDigit(body[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  if (i < body.size() && (body[i] == 'E' || body[i] == 'e')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exponentDigits = 0;
    while (i < body.size() && IsDigit(body[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  if (i != body.size()) return false;

  double v = 0.0;
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
  // This libc++ (the browser build's) has no floating-point from_chars; the
  // exact fast path and its C library's strtod both round correctly, so both
  // builds read the same double.
  if (!ExactFastPath(body, &v)) {
    // Rare (more than 15 or so digits, or a large exponent), and slow there:
    // this strtod works in software 128-bit floating point. The grammar above
    // leaves it nothing to stop early on.
    const std::string copy(body);
    v = std::strtod(copy.c_str(), nullptr);
    bool nonZeroDigit = false;
    for (char c : body) {
      if (c == 'E' || c == 'e') break;
      nonZeroDigit = nonZeroDigit || (c >= '1' && c <= '9');
    }
    if (std::isinf(v) || (v == 0.0 && nonZeroDigit)) return false;  // out of range, as below
  }
#else
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v,
                                         std::chars_format::general);
  if (end != body.data() + body.size()) return false;
  // Out of range either way: an overflow does not convert, and an underflow
  // would read as 0, which is what a caller makes of "does not convert".
  if (ec != std::errc()) return false;
#endif
  // The value is kept as a 32-bit float; one that rounds to infinity there
  // does not convert.
  if (std::isinf(static_cast<float>(v))) return false;
  *value = negative ? -v : v;
  return true;
}

}  // namespace qb
