// Private to the capture module: the pieces a capture is built from, each
// testable on its own (colour conversion, ffmpeg's command line, the audio
// span, the progress line, numbered screenshot names).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture.h"

namespace qb {

// ---------------------------------------------------------------------------
// Colour conversion and scaling
// ---------------------------------------------------------------------------

enum class YuvMatrix : uint8_t { Bt601, Bt709 };

// BT.601 below 720 rows, BT.709 from there: what players assume for video of
// that height when they ignore the tags, so the colours are right either way.
YuvMatrix MatrixForHeight(int32_t height);

// Bytes of one 4:2:0 frame of a picture `width` x 480 at `scale`: Y, then
// Cb, then Cr. The picture is 640 wide, or 1280 with the eyes side by side.
constexpr size_t Yuv420Bytes(int32_t scale, int32_t width = kScreenWidth) {
  return size_t(width * scale) * size_t(kScreenHeight * scale) * 3 / 2;
}

// The picture (`width` x 480) scaled by `scale` (nearest neighbour) as 8-bit
// limited-range Y (16..235) at full size, then Cb and Cr (16..240) at half
// width and height. Each chroma sample is the mean of its 2x2 pixels, so the
// doubled 320x200 frame (whose 2x2 blocks start on even rows and columns)
// keeps every pixel's own colour. Rounding: half up.
void PictureToYuv420(const Pixel* picture, int32_t scale, YuvMatrix matrix, uint8_t* out,
                     int32_t width = kScreenWidth);

// ---------------------------------------------------------------------------
// ffmpeg
// ---------------------------------------------------------------------------

constexpr int kVideoPipeFd = 3;     // the child's descriptor for the frames
constexpr int kAudioPipeFd = 4;     // and for the samples
constexpr int kChaptersPipeFd = 5;  // and for the chapters

struct FfmpegJob {
  int32_t Width, Height, Fps, Crf;
  bool Audio;  // false: no soundtrack, a video without a sound track
  const char* Muxer;
  YuvMatrix Matrix;
  std::string Output;     // the .part file, any characters
  bool Chapters = false;  // chapters as ffmetadata on their own pipe
};

// The chapters in ffmpeg's metadata format, times in milliseconds, the
// characters the format reserves escaped.
std::string ChapterMetadata(const std::vector<CaptureChapter>& chapters);

// ffmpeg's argument vector, program name first.
std::vector<std::string> FfmpegArguments(const FfmpegJob& job);

// The first executable file `name` in the colon-separated list `path` (empty
// entries mean the working directory; null: execvp's default); empty when
// there is none.
std::string FindProgram(const std::string& name, const char* path);

// ---------------------------------------------------------------------------
// Audio span and progress
// ---------------------------------------------------------------------------

// Bytes of 44100 Hz 16-bit stereo under the first `frames` frames of an
// fps-per-second video: whole samples, rounded down.
uint64_t AudioBytesForFrames(uint64_t frames, int32_t fps);

// "[#######.............]  35%  212 fps  1:05 left" (secondsLeft < 0: "--:--").
void FormatProgress(char* out, size_t size, double fraction, double framesPerSecond, double secondsLeft);

// ---------------------------------------------------------------------------
// Screenshots
// ---------------------------------------------------------------------------

// Writes the picture as folder/quellbrand-NNNN.png with the first number from
// `next` whose file does not exist yet (never replacing one), and advances
// `next` past it. The path written goes to `path`. The picture is width x 480.
Status WriteNumberedPng(const Pixel* picture, const char* folder, uint32_t& next, char* path, size_t pathSize,
                        int32_t width = kScreenWidth);

}  // namespace qb
