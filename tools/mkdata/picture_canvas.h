// Float canvases and anti-aliased shape painting for the generated pictures.
//
// Shapes are given as signed distance functions in pixels (negative inside);
// a pixel is covered by clamp(0.5 - d, 0, 1) of the shape at its centre,
// which gives one pixel of anti-aliasing on every edge.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "image_writers.h"
#include "picture_noise.h"

namespace qb::mkdata {

// ---------------------------------------------------------------------------
// Canvases (top row first, values 0..1)
// ---------------------------------------------------------------------------

struct Canvas {
  int Width = 0;
  int Height = 0;
  std::vector<float> V;
  float& At(int x, int y) { return V[size_t(y) * size_t(Width) + size_t(x)]; }
  float Get(int x, int y) const { return V[size_t(y) * size_t(Width) + size_t(x)]; }
  float GetWrapped(int x, int y) const { return Get(WrapInt(x, Width), WrapInt(y, Height)); }
};

struct Rgb {
  float R = 0.0f;
  float G = 0.0f;
  float B = 0.0f;
};

struct RgbCanvas {
  int Width = 0;
  int Height = 0;
  std::vector<Rgb> V;
  Rgb& At(int x, int y) { return V[size_t(y) * size_t(Width) + size_t(x)]; }
  const Rgb& Get(int x, int y) const { return V[size_t(y) * size_t(Width) + size_t(x)]; }
};

Canvas MakeCanvas(int width, int height, float fill);
RgbCanvas MakeRgbCanvas(int width, int height, Rgb fill);

// Value 0..1 to a byte, clamped, rounded half up.
uint8_t ToByte(float v);
GreyImage ToGreyImage(const Canvas& c);
// Every pixel gets the given fourth byte.
ColorImage ToColorImage(const RgbCanvas& c, uint8_t fourthByte);

Rgb Mix(Rgb a, Rgb b, float t);
Rgb Scale(Rgb a, float s);
// A grey value times a tint.
Rgb Tint(float grey, Rgb tint);

// ---------------------------------------------------------------------------
// Signed distances, in pixels
// ---------------------------------------------------------------------------

struct Vec2 {
  float X = 0.0f;
  float Y = 0.0f;
};

float Length(Vec2 v);
float SdCircle(Vec2 p, Vec2 centre, float radius);
// Unsigned distance to the segment a-b; subtract a half width for a stroke.
float SdSegment(Vec2 p, Vec2 a, Vec2 b);
// Box with half extents `half`, corners rounded by `radius`.
float SdBox(Vec2 p, Vec2 centre, Vec2 half, float radius);
// Any simple polygon (even-odd inside test).
float SdPolygon(Vec2 p, const std::vector<Vec2>& points);
// Ellipse approximated by scaling a circle: exact on the axes, close enough
// elsewhere for the one-pixel edge blend.
float SdEllipse(Vec2 p, Vec2 centre, Vec2 radii);

inline float Coverage(float d) { return Clamp01(0.5f - d); }

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

// Calls blend(x, y, coverage) for every pixel of the box [x0, x1] x [y0, y1]
// (pixel coordinates, grown by one pixel) that the shape covers. With wrap the
// box may cross the edges and lands wrapped (for tiling textures); without
// it, pixels outside the picture are skipped.
template <class Sd, class Blend>
void ForShape(int width, int height, float x0, float y0, float x1, float y1, bool wrap, Sd sd,
              Blend blend) {
  const int ix0 = int(std::floor(x0)) - 1;
  const int iy0 = int(std::floor(y0)) - 1;
  const int ix1 = int(std::floor(x1)) + 1;
  const int iy1 = int(std::floor(y1)) + 1;
  for (int y = iy0; y <= iy1; ++y) {
    if (!wrap && (y < 0 || y >= height)) continue;
    for (int x = ix0; x <= ix1; ++x) {
      if (!wrap && (x < 0 || x >= width)) continue;
      const float c = Coverage(sd(Vec2{float(x) + 0.5f, float(y) + 0.5f}));
      if (c > 0.0f) blend(WrapInt(x, width), WrapInt(y, height), c);
    }
  }
}

// Blends value into the canvas by coverage times opacity.
template <class Sd>
void PaintShape(Canvas& c, float x0, float y0, float x1, float y1, bool wrap, Sd sd, float value,
                float opacity) {
  ForShape(c.Width, c.Height, x0, y0, x1, y1, wrap, sd, [&](int x, int y, float cov) {
    float& v = c.At(x, y);
    v = Lerp(v, value, cov * opacity);
  });
}

template <class Sd>
void PaintShapeRgb(RgbCanvas& c, float x0, float y0, float x1, float y1, bool wrap, Sd sd,
                   Rgb value, float opacity) {
  ForShape(c.Width, c.Height, x0, y0, x1, y1, wrap, sd, [&](int x, int y, float cov) {
    Rgb& v = c.At(x, y);
    v = Mix(v, value, cov * opacity);
  });
}

// Convenience strokes and fills on a grey canvas.
void FillCircle(Canvas& c, Vec2 centre, float radius, float value, float opacity, bool wrap);
void StrokeCircle(Canvas& c, Vec2 centre, float radius, float halfWidth, float value, float opacity,
                  bool wrap);
void StrokeLine(Canvas& c, Vec2 a, Vec2 b, float halfWidth, float value, float opacity, bool wrap);
void FillPolygon(Canvas& c, const std::vector<Vec2>& points, float value, float opacity, bool wrap);
void FillBox(Canvas& c, Vec2 centre, Vec2 half, float radius, float value, float opacity, bool wrap);

// ---------------------------------------------------------------------------
// Whole-canvas operations
// ---------------------------------------------------------------------------

// Box blur of the given radius (pixels), applied twice (close to a Gaussian);
// wrap samples across the edges, otherwise the edges are clamped.
Canvas Blur(const Canvas& c, int radius, bool wrap);
// Relief shading of a height map: light from the upper left, 0.5 on flat
// ground; `strength` scales the slope (height units per pixel to brightness).
Canvas Emboss(const Canvas& height, float strength, bool wrap);
// Stretches the values so that the lowest maps to lo and the highest to hi.
void Normalize(Canvas& c, float lo, float hi);

}  // namespace qb::mkdata
