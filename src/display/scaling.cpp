// Scaling: where the picture lands in a window and how it gets there. The
// presented picture is 640x480 (1280x480 side by side), every source pixel a
// 2x2 block; at a scale that is not a whole number, nearest neighbour makes
// some source pixels a screen pixel wider than others (at 1.667x, 3 or 4
// pixels), which shows as edges that wobble when things move. Sharp scaling
// enlarges by a whole number first and lets one linear step cover the rest,
// so every pixel keeps its size and an edge blends over at most about one
// screen pixel.
#include <algorithm>
#include <string>

#include "display/display_local.h"

namespace qb {

namespace {

constexpr const char* kScalingNames[kScalingModes] = {"sharp", "nearest", "integer"};

// The largest rectangle of the picture's shape in the middle of the output.
OutputRect Letterbox(int32_t ow, int32_t oh, int32_t pw) {
  OutputRect r{};
  if (int64_t(ow) * kScreenHeight > int64_t(oh) * pw) {
    r.H = oh;
    r.W = int32_t(int64_t(oh) * pw / kScreenHeight);
  } else {
    r.W = ow;
    r.H = int32_t(int64_t(ow) * kScreenHeight / pw);
  }
  r.X = (ow - r.W) / 2;
  r.Y = (oh - r.H) / 2;
  return r;
}

int32_t FloorDiv(int64_t a, int64_t b) { return int32_t(a >= 0 ? a / b : -((-a + b - 1) / b)); }

}  // namespace

const char* ScalingName(Scaling scaling) {
  const int i = int(scaling);
  return i >= 0 && i < kScalingModes ? kScalingNames[i] : "";
}

bool ParseScaling(std::string_view name, Scaling& scaling) {
  const int i = FindModeName(kScalingNames, kScalingModes, name);
  if (i < 0) return false;
  scaling = Scaling(i);
  return true;
}

const char* ScalingNameList() {
  static const std::string list = ModeNameList(kScalingNames, kScalingModes);
  return list.c_str();
}

ScalingPlan PlanScaling(Scaling scaling, int32_t ow, int32_t oh, int32_t pw) {
  ow = std::max(ow, 1);
  oh = std::max(oh, 1);
  if (scaling == Scaling::Integer) {
    const int32_t k = std::min(ow / pw, oh / kScreenHeight);
    if (k >= 1) return ScalingPlan{{(ow - k * pw) / 2, (oh - k * kScreenHeight) / 2, k * pw, k * kScreenHeight}, 1, false};
  }
  const OutputRect dest = Letterbox(ow, oh, pw);
  if (scaling == Scaling::Nearest) return ScalingPlan{dest, 1, false};
  // A whole multiple needs no smoothing; otherwise the enlargement is the
  // whole number at or below the scale and the linear step enlarges the
  // rest (below 1x it only shrinks).
  const int32_t whole = dest.W / pw;
  if (whole >= 1 && dest.W == whole * pw && dest.H == whole * kScreenHeight) return ScalingPlan{dest, 1, false};
  return ScalingPlan{dest, whole + 1, true};
}

PicturePoint OutputToPicture(const OutputRect& dest, int32_t pw, int32_t x, int32_t y) {
  if (dest.W <= 0 || dest.H <= 0) return PicturePoint{-1, -1, false};
  const PicturePoint p{FloorDiv(int64_t(x - dest.X) * pw, dest.W), FloorDiv(int64_t(y - dest.Y) * kScreenHeight, dest.H),
                       false};
  return PicturePoint{p.X, p.Y, p.X >= 0 && p.X < pw && p.Y >= 0 && p.Y < kScreenHeight};
}

}  // namespace qb
