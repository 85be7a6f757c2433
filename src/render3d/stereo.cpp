// The red/blue stereo pair: two renders of the same content from eyes offset
// sideways, folded so the first image keeps red and green and the second
// image's red becomes blue.
#include <cstdint>

#include "render3d/render3d_local.h"

namespace qb {

namespace {

constexpr uint32_t kBlueMask = 0x000000FFu;
constexpr int kRedShift = 16;
constexpr uint32_t kByteMask = 0xFFu;

// The merge, the copy back and the ScratchBuffer clear in one pass: each
// pixel is final after one read of both frames. Identical to doing the three
// whole-frame steps one after another.
template <bool kAdding>
void FoldEyes(Pixel* __restrict work, Pixel* __restrict scratch) {
  int i = 0;
#if defined(__SSE2__)
  // The adding fold as four saturating byte adds a step, which the compiler
  // does not find from the pixel rule.
  if constexpr (kAdding) {
    const __m128i clear = _mm_set1_epi32(int32_t(kBlackFar));
    static_assert(kWorkPixels % 4 == 0);
    for (; i < kWorkPixels; i += 4) {
      __m128i* first = reinterpret_cast<__m128i*>(scratch + i);
      __m128i* second = reinterpret_cast<__m128i*>(work + i);
      _mm_storeu_si128(second, FoldAddingPixels(_mm_loadu_si128(first), _mm_loadu_si128(second)));
      _mm_storeu_si128(first, clear);
    }
  }
#endif
  for (; i < kWorkPixels; ++i) {
    const uint32_t first = scratch[i];
    if constexpr (kAdding) {
      work[i] = FoldAddingPixel(first, work[i]);
    } else {
      work[i] = (first & ~kBlueMask) | ((work[i] >> kRedShift) & kByteMask);
    }
    scratch[i] = kBlackFar;
  }
}

}  // namespace

void StereoBeginSecondEye() {
  Pixel* work = Raster.WorkBuffer;
  Pixel* scratch = Raster.ScratchBuffer;
  if (work == nullptr || scratch == nullptr) return;
  if (FramesOverlapPartly(work, scratch)) {
    // Frames that partly overlap: the copy must be whole before the clear.
    CopyBuffer(scratch, work);
    FillBuffer(work, kBlackFar);
    return;
  }
  // The copy and the clear in one pass: each pixel moves to the ScratchBuffer
  // and is cleared while in cache.
  for (int i = 0; i < kWorkPixels; ++i) {
    const Pixel p = work[i];
    scratch[i] = p;
    work[i] = kBlackFar;
  }
}

void StereoFinish(StereoMerge merge) {
  if (Raster.WorkBuffer == nullptr || Raster.ScratchBuffer == nullptr) return;
  if (merge == StereoMerge::Adding) {
    FoldEyes<true>(Raster.WorkBuffer, Raster.ScratchBuffer);
  } else {
    FoldEyes<false>(Raster.WorkBuffer, Raster.ScratchBuffer);
  }
}

void StereoPair(void (*drawContent)(), double e, StereoMerge merge) {
  Pipeline.ProjectionCentre.X = static_cast<float>(-e);
  if (drawContent != nullptr) drawContent();
  StereoBeginSecondEye();
  Pipeline.ProjectionCentre.X = static_cast<float>(e);
  if (drawContent != nullptr) drawContent();
  StereoFinish(merge);
}

}  // namespace qb
