// Canvases, signed distances and whole-canvas filters for the pictures.
#include "picture_canvas.h"

#include <algorithm>

namespace qb::mkdata {

namespace {
constexpr float kByteMax = 255.0f;
}

Canvas MakeCanvas(int width, int height, float fill) {
  // Both sizes are widened to size_t before multiplying, so the pixel count of a large canvas
  // cannot overflow int.
  return Canvas{width, height, std::vector<float>(size_t(width) * size_t(height), fill)};
}

RgbCanvas MakeRgbCanvas(int width, int height, Rgb fill) {
  return RgbCanvas{width, height, std::vector<Rgb>(size_t(width) * size_t(height), fill)};
}

// Out-of-range values clamp to 0 or 255 first; e.g. 0.5 gives 0.5 * 255 + 0.5 = 128, and floor
// keeps 128.
uint8_t ToByte(float v) { return uint8_t(std::floor(Clamp01(v) * kByteMax + 0.5f)); }

GreyImage ToGreyImage(const Canvas& c) {
  GreyImage g{c.Width, c.Height, std::vector<uint8_t>(c.V.size())};
  for (size_t i = 0; i < c.V.size(); ++i) g.Pixels[i] = ToByte(c.V[i]);
  return g;
}

ColorImage ToColorImage(const RgbCanvas& c, uint8_t fourthByte) {
  ColorImage img{c.Width, c.Height, std::vector<Pixel>(c.V.size())};
  for (size_t i = 0; i < c.V.size(); ++i) {
    img.Pixels[i] = MakePixel(ToByte(c.V[i].B), ToByte(c.V[i].G), ToByte(c.V[i].R), fourthByte);
  }
  return img;
}

Rgb Mix(Rgb a, Rgb b, float t) { return Rgb{Lerp(a.R, b.R, t), Lerp(a.G, b.G, t), Lerp(a.B, b.B, t)}; }

Rgb Scale(Rgb a, float s) { return Rgb{a.R * s, a.G * s, a.B * s}; }

Rgb Tint(float grey, Rgb tint) { return Rgb{grey * tint.R, grey * tint.G, grey * tint.B}; }

// ---------------------------------------------------------------------------
// Signed distances
// ---------------------------------------------------------------------------

float Length(Vec2 v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

float SdCircle(Vec2 p, Vec2 centre, float radius) {
  return Length(Vec2{p.X - centre.X, p.Y - centre.Y}) - radius;
}

float SdSegment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 pa{p.X - a.X, p.Y - a.Y};
  const Vec2 ba{b.X - a.X, b.Y - a.Y};
  const float len2 = ba.X * ba.X + ba.Y * ba.Y;
  // h is where p projects onto the segment as a fraction from 0 at a to 1 at b; e.g. a=(0,0),
  // b=(10,0), p=(15,3) gives h=1, so the distance is to b, sqrt(34). A zero-length segment
  // measures from a.
  const float h = len2 > 0.0f ? Clamp01((pa.X * ba.X + pa.Y * ba.Y) / len2) : 0.0f;
  return Length(Vec2{pa.X - ba.X * h, pa.Y - ba.Y * h});
}

float SdBox(Vec2 p, Vec2 centre, Vec2 half, float radius) {
  // The box is shrunk by radius and the radius is subtracted again at the end, which rounds the
  // corners; e.g. half (4,4), radius 0, p 6 right of centre gives qx=2, qy=-4 and a distance of 2,
  // while p 1 right gives -3.
  const float qx = std::fabs(p.X - centre.X) - half.X + radius;
  const float qy = std::fabs(p.Y - centre.Y) - half.Y + radius;
  const float outside = Length(Vec2{std::max(qx, 0.0f), std::max(qy, 0.0f)});
  const float inside = std::min(std::max(qx, qy), 0.0f);
  return outside + inside - radius;
}

float SdPolygon(Vec2 p, const std::vector<Vec2>& v) {
  const size_t n = v.size();
  // d holds the squared distance to the nearest edge seen so far, and the square root is taken
  // once at the end. At least one point is needed, since v[0] is read before the loop.
  float d = (p.X - v[0].X) * (p.X - v[0].X) + (p.Y - v[0].Y) * (p.Y - v[0].Y);
  float s = 1.0f;
  for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
    const Vec2 e{v[j].X - v[i].X, v[j].Y - v[i].Y};
    const Vec2 w{p.X - v[i].X, p.Y - v[i].Y};
    const float ee = e.X * e.X + e.Y * e.Y;
    const float h = ee > 0.0f ? Clamp01((w.X * e.X + w.Y * e.Y) / ee) : 0.0f;
    const Vec2 b{w.X - e.X * h, w.Y - e.Y * h};
    d = std::min(d, b.X * b.X + b.Y * b.Y);
    const bool c1 = p.Y >= v[i].Y;
    const bool c2 = p.Y < v[j].Y;
    const bool c3 = e.X * w.Y > e.Y * w.X;
    // s flips for each edge that crosses p's row on one consistent side of p, so an odd number of
    // crossings leaves the result negative (inside).
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

float SdEllipse(Vec2 p, Vec2 centre, Vec2 radii) {
  const Vec2 q{(p.X - centre.X) / radii.X, (p.Y - centre.Y) / radii.Y};
  // The length in the scaled space is multiplied by the smaller radius to bring it back to pixels;
  // e.g. radii (10,5) and a point 7 above the centre give q=(0,1.4) and (1.4-1)*5 = 2.
  return (Length(q) - 1.0f) * std::min(radii.X, radii.Y);
}

// ---------------------------------------------------------------------------
// Convenience painting
// ---------------------------------------------------------------------------

void FillCircle(Canvas& c, Vec2 centre, float radius, float value, float opacity, bool wrap) {
  PaintShape(
      c, centre.X - radius, centre.Y - radius, centre.X + radius, centre.Y + radius, wrap,
      [&](Vec2 p) { return SdCircle(p, centre, radius); }, value, opacity);
}

void StrokeCircle(Canvas& c, Vec2 centre, float radius, float halfWidth, float value, float opacity,
                  bool wrap) {
  // The painted box is grown by halfWidth, so the outer edge of the ring stays inside it; the ring
  // is 2*halfWidth wide and centred on radius.
  const float r = radius + halfWidth;
  PaintShape(
      c, centre.X - r, centre.Y - r, centre.X + r, centre.Y + r, wrap,
      [&](Vec2 p) { return std::fabs(SdCircle(p, centre, radius)) - halfWidth; }, value, opacity);
}

void StrokeLine(Canvas& c, Vec2 a, Vec2 b, float halfWidth, float value, float opacity, bool wrap) {
  PaintShape(
      c, std::min(a.X, b.X) - halfWidth, std::min(a.Y, b.Y) - halfWidth,
      std::max(a.X, b.X) + halfWidth, std::max(a.Y, b.Y) + halfWidth, wrap,
      [&](Vec2 p) { return SdSegment(p, a, b) - halfWidth; }, value, opacity);
}

void FillPolygon(Canvas& c, const std::vector<Vec2>& points, float value, float opacity, bool wrap) {
  // The bounding box starts from the first point, so at least one point is required.
  float x0 = points[0].X, x1 = points[0].X, y0 = points[0].Y, y1 = points[0].Y;
  for (const Vec2& q : points) {
    x0 = std::min(x0, q.X);
    x1 = std::max(x1, q.X);
    y0 = std::min(y0, q.Y);
    y1 = std::max(y1, q.Y);
  }
  PaintShape(
      c, x0, y0, x1, y1, wrap, [&](Vec2 p) { return SdPolygon(p, points); }, value, opacity);
}

void FillBox(Canvas& c, Vec2 centre, Vec2 half, float radius, float value, float opacity, bool wrap) {
  // The bounds use only half; ForShape adds the extra pixel that the anti-aliased edge needs.
  PaintShape(
      c, centre.X - half.X, centre.Y - half.Y, centre.X + half.X, centre.Y + half.Y, wrap,
      [&](Vec2 p) { return SdBox(p, centre, half, radius); }, value, opacity);
}

// ---------------------------------------------------------------------------
// Whole-canvas operations
// ---------------------------------------------------------------------------

namespace {

// One box pass along x (horizontal) or y.
Canvas BoxPass(const Canvas& c, int radius, bool wrap, bool horizontal) {
  Canvas out = MakeCanvas(c.Width, c.Height, 0.0f);
  // Each output is the mean of 2*radius+1 samples; e.g. radius 2 weights 5 samples by 0.2 each.
  const float inv = 1.0f / float(2 * radius + 1);
  for (int y = 0; y < c.Height; ++y) {
    for (int x = 0; x < c.Width; ++x) {
      float sum = 0.0f;
      for (int k = -radius; k <= radius; ++k) {
        int sx = horizontal ? x + k : x;
        int sy = horizontal ? y : y + k;
        // With wrap, samples come from the opposite edge so tiles stay seamless; without it, the
        // edge pixel is repeated.
        if (wrap) {
          sx = WrapInt(sx, c.Width);
          sy = WrapInt(sy, c.Height);
        } else {
          sx = std::clamp(sx, 0, c.Width - 1);
          sy = std::clamp(sy, 0, c.Height - 1);
        }
        sum += c.Get(sx, sy);
      }
      out.At(x, y) = sum * inv;
    }
  }
  return out;
}

}  // namespace

Canvas Blur(const Canvas& c, int radius, bool wrap) {
  // A radius of zero or less returns an unchanged copy.
  if (radius <= 0) return c;
  Canvas t = c;
  // Blurring along x and then along y costs 2*(2r+1) reads per pixel instead of (2r+1)^2, and the
  // second round of passes smooths the box shape.
  for (int pass = 0; pass < 2; ++pass) {
    t = BoxPass(t, radius, wrap, true);
    t = BoxPass(t, radius, wrap, false);
  }
  return t;
}

Canvas Emboss(const Canvas& height, float strength, bool wrap) {
  Canvas out = MakeCanvas(height.Width, height.Height, 0.5f);
  auto h = [&](int x, int y) {
    if (wrap) return height.GetWrapped(x, y);
    return height.Get(std::clamp(x, 0, height.Width - 1), std::clamp(y, 0, height.Height - 1));
  };
  for (int y = 0; y < height.Height; ++y) {
    for (int x = 0; x < height.Width; ++x) {
      // Central differences over two pixels; e.g. with strength 1 and a height rising 0.1 per
      // pixel along x, sx=0.2 and the pixel becomes 0.5 + 0.5*0.2 = 0.6.
      const float sx = h(x + 1, y) - h(x - 1, y);
      const float sy = h(x, y + 1) - h(x, y - 1);
      out.At(x, y) = 0.5f + strength * 0.5f * (sx + sy);
    }
  }
  return out;
}

void Normalize(Canvas& c, float lo, float hi) {
  // Needs a non-empty canvas, because the min and max iterators are dereferenced.
  const auto [mn, mx] = std::minmax_element(c.V.begin(), c.V.end());
  const float a = *mn;
  const float span = *mx - a;
  // A flat canvas has no span to stretch, so it is left as it is and there is no division by zero.
  if (span <= 0.0f) return;
  // e.g. values from 2 to 6 with lo 0 and hi 1 map 3 to 0.25 and 6 to 1.
  for (float& v : c.V) v = lo + (hi - lo) * (v - a) / span;
}

}  // namespace qb::mkdata
