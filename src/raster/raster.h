// Raster core: the pixel format, the full-size frames, the byte tables, the
// one random generator, the whole-frame and row passes (fills, fades, the
// eyes' folds, the layers, lines, the glow, the texture refill), the
// triangle rasteriser with its span routines, and the bitmap font.
//
// All pixel work of the show is done here; the scenes and the timeline only
// say what is drawn. Exact pixels first, then speed: a pass with faster
// forms for some instruction sets has a reference form they are all held to
// bit for bit, and the forms in use are chosen once, by RasterInit, from
// what the processor offers (raster/pixel_paths.h). All module state lives
// in the single `Raster` instance so a test can reset it with RasterInit().
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>
#endif

namespace qb {

// ---------------------------------------------------------------------------
// Pixel and frame sizes
// ---------------------------------------------------------------------------

// Memory bytes: blue, green, red, depth/mask. As a little-endian word 0xDDRRGGBB.
// Depth byte: 0 nearest .. 255 farthest or empty.
using Pixel = uint32_t;

constexpr Pixel kBlackFar = 0xFF000000u;  // black with depth 255: an empty pixel

constexpr int kWorkWidth = 320;
constexpr int kWorkHeight = 200;
constexpr int kWorkPixels = kWorkWidth * kWorkHeight;  // 64000
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kScreenPixels = kScreenWidth * kScreenHeight;  // 307200
// The ScreenBuffer rows the display doubles the 320x200 frame into before
// every presentation; the bars above and below are black but for text.
constexpr int kPictureFirstRow = (kScreenHeight - 2 * kWorkHeight) / 2;  // 40
constexpr int kPictureEndRow = kPictureFirstRow + 2 * kWorkHeight;      // 440
constexpr int kTextureSide = 256;
constexpr int kTexturePixels = kTextureSide * kTextureSide;  // texel index v*256 + u

constexpr uint8_t PixelBlue(Pixel p) { return uint8_t(p); }
constexpr uint8_t PixelGreen(Pixel p) { return uint8_t(p >> 8); }
constexpr uint8_t PixelRed(Pixel p) { return uint8_t(p >> 16); }
constexpr uint8_t PixelDepth(Pixel p) { return uint8_t(p >> 24); }
constexpr Pixel MakePixel(uint8_t b, uint8_t g, uint8_t r, uint8_t d) {
  return Pixel(b) | Pixel(g) << 8 | Pixel(r) << 16 | Pixel(d) << 24;
}

// Byte access in memory order (0 blue, 1 green, 2 red, 3 depth).
inline uint8_t* PixelBytes(Pixel* p) { return reinterpret_cast<uint8_t*>(p); }

// The picture the camera projects onto (read by SetCamera) and the lines
// are clipped to: 320x200 from RasterInit on.
struct ViewportDesc {
  int32_t Width;
  int32_t Height;
};

// ---------------------------------------------------------------------------
// Byte tables (built once by RasterInit, read-only afterwards)
// ---------------------------------------------------------------------------

// SatAddTable[a*256 + b] = min(a + b, 255).
extern uint8_t SatAddTable[65536];
// MulTable[a*256 + b] = a*b div 255 (truncating); row a is the shade, column b the texel byte.
extern uint8_t MulTable[65536];

inline uint8_t SatAdd(uint8_t a, uint8_t b) { return SatAddTable[b * 256 + a]; }

// ---------------------------------------------------------------------------
// Rasteriser types
// ---------------------------------------------------------------------------

struct ScreenVertex {
  int32_t X;  // column; only the low 16 bits are used
  int32_t Y;  // row
  uint8_t U, V, A2, A3;                               // lane group T
  uint8_t ShadeRed, ShadeGreen, ShadeBlue, Depth;     // lane group S
};
static_assert(sizeof(ScreenVertex) == 16);

// The span routine's pixel rule: what a triangle's row does to each pixel
// it covers. DrawTriangle picks the routine of the rule once per triangle.
enum class PixelRule : uint8_t {
  Texture,      // texel copied whole, no depth test
  Shaded,       // shaded texel, no depth test, byte 3 kept
  ShadedDepth,  // shaded texel and depth where depth <= byte 3
  ShadedAdd,    // shaded texel added where depth <= byte 3
};
constexpr int kPixelRuleCount = 4;

struct RenderTarget {
  int32_t Width;
  int32_t Height;
  Pixel* Buffer;
  PixelRule Span;  // the current span routine's rule
};

// ---------------------------------------------------------------------------
// Bitmap font
// ---------------------------------------------------------------------------

inline constexpr std::string_view GlyphOrder = "qwertzuiopasdfghjklyxcvbnm,.-?:123456789  ";
constexpr int kGlyphCount = 42;     // records 0..41 are cut from the strip
constexpr int kGlyphRecords = 43;   // record 42 stays zero
constexpr int kGlyphRows = 100;
constexpr int kGlyphMaxWidth = 51;
constexpr int kGlyphStripWidth = 984;
constexpr int kGlyphStripHeight = 100;

struct Glyph {
  uint8_t Width;  // columns including the one trailing empty column
  Pixel Pixels[kGlyphRows][kGlyphMaxWidth];  // row 0 is the top
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// ScreenBuffer pixels: columns Left..Right-1 of rows Top..Bottom-1.
struct ScreenRect {
  int32_t Left, Top, Right, Bottom;
};

struct RasterState {
  ViewportDesc Viewport;
  uint32_t RandomSeed;       // 0 at start, never reseeded
  Pixel* ScreenBuffer;       // 640x480, presented every frame
  Pixel* WorkBuffer;         // 320x200, the render target of every scene
  Pixel* ScratchBuffer;      // 320x200, second eye / scene scratch
  Pixel* BlendBuffer;        // 320x200, held first layer of a crossfade
  RenderTarget Target;
  const Pixel* CurrentTexture;  // 256x256, sampled by the span routines
  Glyph* GlyphTable;            // kGlyphRecords records
  ScreenRect TextArea;          // what WriteText drew since the ScreenBuffer was last cleared whole
};
extern RasterState Raster;

// Builds the tables, zeroes the ScreenBuffer, resets the generator, the
// viewport (320x200), the glyph table and the text area. Safe to call again
// (tests).
void RasterInit();

// Zeroes WorkBuffer, ScratchBuffer and BlendBuffer.
void CreateWorkBuffers();

// Random(n): one generator step, then the high 32 bits of seed * n. n >= 1.
uint32_t Random(uint32_t n);

// ---------------------------------------------------------------------------
// Whole-frame operations (320x200 = 64000 pixels, ScreenBuffer = 307200)
// ---------------------------------------------------------------------------

void FillBuffer(Pixel* buffer, Pixel value);
// Every byte: out = in * factor_byte div 256.
void FadeBuffer(Pixel* buffer, Pixel factor);
// Colour bytes: first + floor((second - first) * f / 256); depth byte from first.
// dest may alias first or second.
void CrossfadeBuffers(const Pixel* first, const Pixel* second, Pixel* dest, uint8_t f);
void ClearScreenBuffer();  // all of it
void CopyBuffer(Pixel* dest, const Pixel* source);  // 64000 pixels
// Whether two frames of 64000 pixels share some pixels but do not coincide:
// a pass that reads one and writes the other in one go is then not the
// steps it stands for one after another.
bool FramesOverlapPartly(const Pixel* a, const Pixel* b);
void SetDepthBytes(Pixel* buffer, uint8_t depth);    // byte 3 of all 64000 pixels

// ---------------------------------------------------------------------------
// The two eyes of a stereo pair (frames of 64000 pixels)
// ---------------------------------------------------------------------------

// How the second eye's frame is folded into the first eye's: pixel rules of
// the first eye's pixel and the second eye's.
enum class StereoMerge : uint8_t {
  Adding,                 // the second's red added into the first's blue, saturating
  Replacing,              // the second's red replaces the first's blue
  ReplacingBlueAndGreen,  // the second gives blue (its red) and green; the first keeps red and byte 3
  Masked,                 // where the second drew (byte 3 not 255) its red becomes blue and green 0; byte 3 255
};

// The adding fold of one pixel. Without a compare, so that loops of it
// vectorise: a sum of 256..510 has bit 8 set and becomes 255.
constexpr Pixel FoldAddingPixel(Pixel first, Pixel second) {
  const uint32_t sum = (first & 0xFFu) + ((second >> 16) & 0xFFu);
  return (first & ~0xFFu) | ((sum | (0u - (sum >> 8))) & 0xFFu);
}

// The fold of one pixel by a merge rule; whole-pixel operations without a
// branch, so that loops of each rule vectorise.
constexpr Pixel FoldedPixel(StereoMerge merge, Pixel first, Pixel second) {
  constexpr Pixel kBlue = MakePixel(0xFF, 0, 0, 0), kGreen = MakePixel(0, 0xFF, 0, 0);
  constexpr Pixel kRedAndDepth = MakePixel(0, 0, 0xFF, 0xFF), kDepthByte = MakePixel(0, 0, 0, 0xFF);
  const Pixel secondRed = second >> 16 & 0xFFu;  // in the blue byte
  switch (merge) {
    case StereoMerge::Adding: return FoldAddingPixel(first, second);
    case StereoMerge::Replacing: return (first & ~kBlue) | secondRed;
    case StereoMerge::ReplacingBlueAndGreen: return (first & kRedAndDepth) | (second & kGreen) | secondRed;
    case StereoMerge::Masked: {
      const Pixel covered = PixelDepth(second) != 0xFF ? kBlue | kGreen : 0;
      return (first & ~covered) | (secondRed & covered) | kDepthByte;
    }
  }
  return first;
}

// The first eye set aside before the second is drawn: aside := frame, then
// frame := kBlackFar.
void MoveFrameAside(Pixel* frame, Pixel* aside);
// work := FoldedPixel(merge, aside, work) pixel by pixel, then aside :=
// kBlackFar: the fold into the set-aside frame, its copy back and its clear.
void FoldEyes(StereoMerge merge, Pixel* work, Pixel* aside);

// ---------------------------------------------------------------------------
// Layers drawn once and laid over other pictures (a seek's two pictures)
// ---------------------------------------------------------------------------

// A pixel of a rock layer over a pixel of the layers below: each of red and
// blue that is not 0 in the rock replaces the layers' byte.
constexpr Pixel RockOver(Pixel rock, Pixel layer) {
  constexpr Pixel kRed = MakePixel(0, 0, 0xFF, 0), kBlue = MakePixel(0xFF, 0, 0, 0);
  const Pixel red = rock & kRed, blue = rock & kBlue;
  const Pixel replaced = (red != 0 ? kRed : 0) | (blue != 0 ? kBlue : 0);
  return (layer & ~replaced) | red | blue;
}
// out := RockOver(rocks, layers) pixel by pixel; out may be layers.
void PasteRockLayer(const Pixel* rocks, const Pixel* layers, Pixel* out);
// The rocks' two eyes folded (the adding fold) and pasted over the picture
// in one pass; the left eye's frame is left kBlackFar.
void FoldAndPasteRocks(Pixel* leftEye, const Pixel* rightEye, Pixel* picture);
// A star layer added to a picture: red and blue added, saturating; byte 3
// set to 255 where the star layer's is 255; green and the other bytes kept.
void AddStarLayer(const Pixel* stars, Pixel* picture);

// ---------------------------------------------------------------------------
// Pictures, lines, the glow, the texture refill
// ---------------------------------------------------------------------------

// A 320x200 picture of bytes, stored bottom row first, stamped upright over
// a frame: where its byte is not 0, blue and red take the byte.
void StampRedAndBlue(const uint8_t* picture, Pixel* frame);
// The same, green taking every byte (a byte 0 clears green).
void StampGreen(const uint8_t* picture, Pixel* frame);

// Bresenham line of a whole Pixel value into a frame of 320-pixel rows,
// clipped to the viewport and to 320x200.
void DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Pixel colour, Pixel* buffer);
// Each inner pixel's green := the sum of its eight neighbours' green div 8,
// in place and in reading order (the neighbours above and to the left are
// already glowed); the border and the other bytes stay.
void GreenGlow(Pixel* buffer);
// The 256x256 texture a frame of 320x200 is scaled to and turned by 180
// degrees: texel (u, v) is the pixel of column 319 - round(u * 319 / 255)
// and row 199 - round(v * 199 / 255), rounded half to even.
void RefillScreenTexture(Pixel* texture, const Pixel* frame);

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

// Nearest integer, ties to even (std::nearbyint under the default rounding
// mode). NaN and anything outside int32 give INT32_MIN, the "integer
// indefinite" the x86 conversion instructions produce: garbage input lands
// far off-screen instead of being undefined behaviour.
inline int32_t RoundToInt32(double v) {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  // The conversion instruction itself: it rounds by the current mode as
  // nearbyint does and answers INT32_MIN for NaN and out-of-range values,
  // without the library call.
  return _mm_cvtsd_si32(_mm_set_sd(v));
#else
  const double r = std::nearbyint(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
#endif
}

// ---------------------------------------------------------------------------
// Triangles
// ---------------------------------------------------------------------------

// Also installs the ShadedDepth rule. The buffer holds width x height
// pixels with rows of width pixels; negative sizes count as 0.
void SetRenderTarget(int32_t width, int32_t height, Pixel* buffer);
// Installs the rule of index 8*shadingMode + 4*texture + 2*depth + blend
// (the last three as flags). Shading modes above 2 count as 2.
void SelectSpanMode(uint8_t shadingMode, uint8_t faceTexture, uint8_t depthFlag, uint8_t blend);
// Rows top-inclusive, bottom-exclusive; columns left-inclusive, right-exclusive;
// attributes linear in screen space. Writes only inside the target for any
// vertex values; draws nothing without a target buffer or CurrentTexture.
void DrawTriangle(const ScreenVertex& p, const ScreenVertex& q, const ScreenVertex& r);
// A triangle whose corners lie in one column has no width on any row,
// draws nothing and leaves no gradients: true for one, from the corners'
// columns alone (a distant mesh has many, and their other values need not
// be put together). False for any other triangle, and for every triangle
// while ScanTrianglesForPixels is off (tests then draw each in full).
bool PassOverColumnTriangle(int32_t xa, int32_t xb, int32_t xc);

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

// What a cut found: how many glyphs, from glyph 0 on, ended in their empty
// column; when fewer than 42, whether the next one ran wider than a cell
// (else it ran into the strip's right edge, or found the strip used up).
struct GlyphCut {
  int WholeGlyphs;
  bool TooWide;
};
// Cuts glyph records 0..41 from a 984x100 strip given in file order (bottom row
// first). A malformed strip cannot overrun a cell: runs wider than
// kGlyphMaxWidth are cut, glyphs past the strip's end stay empty.
GlyphCut CutGlyphs(const Pixel* strip);

// Where the timeline's and the credits' text line stands in the 640x480
// picture: centred on column 320, its top row 435.
constexpr int16_t kTextLineCentreX = 320;
constexpr int16_t kTextLineTop = 435;
// 1-based position in GlyphOrder, 0 for characters that do not occur.
int GlyphNumber(char c);
// Clears the ScreenBuffer but for its picture rows, which the display
// rewrites whole before presenting it: the bars, and whatever earlier lines
// drew among the picture rows. Then draws the line centred on the left edges
// of its first and last glyphs, top row at y. Only the first 255 characters
// count; pixels off the screen, in row 0 or in column 0 are skipped.
void WriteText(std::string_view text, int16_t centreX, int16_t y, int16_t spacing);

}  // namespace qb
