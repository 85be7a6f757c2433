// What the processor offers, asked once for the whole program. Every module
// that has faster forms of a pass for some instruction sets chooses among
// them from this, and from nothing else: one probe, below every module.
#pragma once

namespace qb {

struct ProcessorFeatures {
  bool Sse2;     // x86: every x86-64 processor; fixed by the build
  bool Avx;      // x86: asked of the processor
  bool Avx2;     // x86: asked of the processor
  bool Simd128;  // WebAssembly SIMD: fixed by the build (-msimd128)
};

// The same answer on every call; safe to call before static constructors
// have run.
const ProcessorFeatures& Processor();

}  // namespace qb
