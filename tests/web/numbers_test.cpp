// The browser build reads decimal numbers with an exact fast path and the C
// library's strtod where its libc++ has no floating-point from_chars. Every
// text the grammar takes must read as the correctly rounded double, which
// strtod gives: random texts of the ASE files' shapes and the edges of the
// fast path (2^53, 10^22) and of the double range. Run under node.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/assets_local.h"

namespace {

int Failed = 0;
int Passed = 0;

// What ConvertReal must give: strtod's double, except that an overflow or an
// underflow to zero does not convert (nor does a value past the float range).
void Check(const std::string& text) {
  const double expected = std::strtod(text.c_str(), nullptr);
  bool nonZeroDigit = false;
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    nonZeroDigit = nonZeroDigit || (c >= '1' && c <= '9');
  }
  const bool converts = !std::isinf(expected) && !(expected == 0 && nonZeroDigit) &&
                        !std::isinf(static_cast<float>(expected));
  double got = 0;
  const bool ok = qb::ConvertReal(text, &got);
  if (ok != converts || (ok && std::memcmp(&got, &expected, sizeof got) != 0)) {
    ++Failed;
    if (Failed <= 20) std::printf("FAIL %s: got %d %a, want %d %a\n", text.c_str(), ok, got, converts, expected);
  } else {
    ++Passed;
  }
}

}  // namespace

int main() {
  const char* edges[] = {
      "9007199254740992", "9007199254740993", "9007199254740991.5", "900719925474099.3", "4503599627370497.5",
      "1e22", "1e23", "1.5e-22", "123e-24", "0.0000000000000000000000001", "1e-310", "4.9e-324", "2e-324",
      "1e-400", "3.4e38", "3.5e38", "1.7976931348623157e308", "1.8e308", "0e999", "1e99999999999999999999",
      "00000000000000000000000000000000000000012.5", "0.1", "0.2", "0.3", "-0.1", "1.", ".5", "7.0E+2",
      "123.456789012345678901234567890", "2.2250738585072014e-308", "0.000000000000000000000000000001e-300",
  };
  for (const char* e : edges) Check(e);
  uint64_t x = 88172645463325252ull;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (int n = 0; n < 200000; ++n) {
    std::string s;
    if (next() % 4 == 0) s += '-';
    const int whole = int(next() % 9), fraction = int(next() % 14);
    for (int i = 0; i < whole; ++i) s += char('0' + next() % 10);
    if (fraction || whole == 0) {
      s += '.';
      for (int i = 0; i < fraction + (whole == 0); ++i) s += char('0' + next() % 10);
    }
    if (next() % 3 == 0) {
      s += (next() % 2) ? 'e' : 'E';
      const int sign = int(next() % 3);
      if (sign == 1) s += '-';
      if (sign == 2) s += '+';
      s += std::to_string(next() % 48);
    }
    Check(s);
  }
  std::printf("%d passed, %d failed\n", Passed, Failed);
  return Failed == 0 ? 0 : 1;
}
