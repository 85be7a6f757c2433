// Decimal text to numbers, as the text formats (ASE lines, the PPM header)
// write them. The grammar is strict: a trailing blank, a comma or a second
// sign makes the whole text unconvertible, and the callers decide what an
// unconvertible field means.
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

}  // namespace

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
  // This libc++ (the browser build's) has no floating-point from_chars; its
  // C library's strtod rounds correctly too, so both builds read the same
  // double. The grammar above leaves strtod nothing to stop early on.
  const std::string copy(body);
  v = std::strtod(copy.c_str(), nullptr);
  bool nonZeroDigit = false;
  for (char c : body) {
    if (c == 'E' || c == 'e') break;
    nonZeroDigit = nonZeroDigit || (c >= '1' && c <= '9');
  }
  if (std::isinf(v) || (v == 0.0 && nonZeroDigit)) return false;  // out of range, as below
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
