// Block reads of the pictures: the first eight bytes give the offset and the
// length (little-endian), the rest is the file. A read either copies exactly
// the bytes after the offset or fails as a seek or a short read, and never
// writes a byte when it fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/assets.h"

namespace {

constexpr size_t kPrefixBytes = 8;
constexpr uint8_t kUntouched = 0xCD;

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kPrefixBytes) return 0;
  const uint32_t skip = ReadLe32(data);
  const uint32_t count = ReadLe32(data + 4);
  const uint8_t* file = data + kPrefixBytes;
  const size_t fileSize = size - kPrefixBytes;
  // Room for exactly count bytes whenever a read of count bytes could
  // succeed; any larger request must fail without writing.
  std::vector<uint8_t> dest(count <= fileSize ? count : fileSize, kUntouched);
  const qb::Status s = qb::ParseBlock(file, fileSize, "fuzz.tga", skip, count, dest.data());

  const int expected = skip > fileSize               ? qb::kErrSeekFailed
                       : fileSize - skip < count     ? qb::kErrShortRead
                                                     : 0;
  if (s.Code != expected || s.Message.empty() != s.ok()) std::abort();
  if (s.ok()) {
    if (count > 0 && std::memcmp(dest.data(), file + skip, count) != 0) std::abort();
  } else {
    for (uint8_t b : dest) {
      if (b != kUntouched) std::abort();
    }
  }
  return 0;
}
