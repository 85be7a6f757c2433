// The one processor probe (see cpu.h).
#include "base/cpu.h"

namespace qb {

namespace {

ProcessorFeatures Probe() {
  ProcessorFeatures f{};
#if defined(__SSE2__)
  f.Sse2 = true;
#endif
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  __builtin_cpu_init();  // needed when asked before the constructors ran
  f.Avx = __builtin_cpu_supports("avx");
  f.Avx2 = __builtin_cpu_supports("avx2");
#endif
#if defined(__wasm_simd128__)
  f.Simd128 = true;
#endif
  return f;
}

}  // namespace

const ProcessorFeatures& Processor() {
  static const ProcessorFeatures kFeatures = Probe();
  return kFeatures;
}

}  // namespace qb
