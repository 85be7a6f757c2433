// Private to the capture module: the pieces a capture is built from, each
// testable on its own (colour conversion, the video formats and ffmpeg's
// command line, the programs run and their messages, the check of a written
// video, the audio span, the progress line, numbered screenshot names).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

// A GIF's picture: `width` x 480 at half size times `scale`, as 8-bit R, G,
// B. At scale 1 each pixel is the mean of its 2x2 block (rounding half up):
// the doubled 320x200 frame gives back its own pixels. From 2 on, nearest
// neighbour.
constexpr int32_t GifWidth(int32_t scale, int32_t width = kScreenWidth) { return width / 2 * scale; }
constexpr int32_t GifHeight(int32_t scale) { return kScreenHeight / 2 * scale; }
void PictureToRgb24(const Pixel* picture, int32_t scale, uint8_t* out, int32_t width = kScreenWidth);

// ---------------------------------------------------------------------------
// Video formats and ffmpeg
// ---------------------------------------------------------------------------

enum class VideoCodec : uint8_t { H264, Vp9, Gif };

// A container a capture writes: chosen by the file's extension, written by
// ffmpeg's muxer and encoders of those names, and recognised afterwards by
// the bytes every such file begins with.
struct VideoFormat {
  CaptureFormatTraits Traits;  // the extension (matched ignoring case), the quality's range, the rate
  const char* Muxer;
  const char* Name;       // for messages
  size_t MagicAt;         // where the format's mark starts in the file
  std::string_view Magic;
  VideoCodec Codec;
  const char* VideoEncoder;  // as ffmpeg -encoders lists them
  const char* AudioEncoder;  // nullptr: the format has no sound
  const char* Filters;       // that ffmpeg -filters must list, blank-separated; nullptr: none
  bool Chapters;
  bool StereoMode;           // Matroska's StereoMode element
};

// The format for a file name's extension; nullptr for any other name.
const VideoFormat* CaptureFormatFor(const std::string& file);

constexpr int kVideoPipeFd = 3;     // the child's descriptor for the frames
constexpr int kAudioPipeFd = 4;     // and for the samples
constexpr int kChaptersPipeFd = 5;  // and for the chapters
constexpr int kPalettePipeFd = 6;   // and for a GIF's palette

// A GIF's palette as its first pass writes it and its second reads it: a
// 16x16 picture, one RGBA pixel per colour.
constexpr int32_t kPaletteSide = 16;
constexpr size_t kPaletteBytes = size_t(kPaletteSide) * kPaletteSide * 4;

// What one ffmpeg run makes: the whole file, or a GIF's palette (to its
// standard output) and then its pictures with that palette.
enum class FfmpegPass : uint8_t { Whole, Palette, Pictures };

struct FfmpegJob {
  int32_t Width, Height, Fps, Crf;
  bool Audio;  // false: no soundtrack, a video without a sound track
  const VideoFormat* Format;
  YuvMatrix Matrix;
  std::string Output;     // the .part file, any characters
  bool Chapters = false;  // chapters as ffmetadata on their own pipe
  CaptureStereo Stereo = CaptureStereo::None;
  FfmpegPass Pass = FfmpegPass::Whole;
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

// What the ffmpeg at `ffmpeg` lacks of what `format` needs (its muxer, its
// encoders, its filters), in words: "it has no libvpx-vp9 encoder (VP9
// video)"; empty when it has all. It is asked with -muxers, -encoders and
// -filters, each within timeoutMs.
std::string MissingFromFfmpeg(const std::string& ffmpeg, const VideoFormat& format, int32_t timeoutMs);

// What is wrong with the video ffmpeg says it wrote to `path`, in words:
// empty when the file is not empty, begins as its format does, and (where
// ffprobe is installed) holds a video stream, and a sound stream when
// `audio`. ffprobe has timeoutMs and is ended on Ctrl+C.
std::string CheckVideo(const std::string& path, const VideoFormat& format, bool audio, int32_t timeoutMs,
                       const volatile sig_atomic_t& interrupted);

// ---------------------------------------------------------------------------
// Programs run, and their messages
// ---------------------------------------------------------------------------

// A descriptor a program is given: ours, `Fd`, becomes its `As`.
struct ChildFd {
  int Fd;
  int As;
};
constexpr int kFirstFreeFd = 10;  // above every descriptor a program is given

// Starts `program` (a path) with args (its name first), without a shell, in
// a process group of its own: standard input and output on /dev/null unless
// `fds` gives them, `fds` in place, every other descriptor closed, and the
// signals in `defaults` at their default action. 0, or the error number.
int SpawnProgram(const std::string& program, const std::vector<std::string>& args, const std::vector<ChildFd>& fds,
                 const sigset_t& defaults, pid_t* child);
// Ends a program and its process group at once.
void KillProgram(pid_t child);
// Waits for a program to end, ending it once timeoutMs have passed or on
// Ctrl+C (`interrupted`), and at once when *killed already. Returns its wait
// status, -1 when it cannot be waited for; *killed tells whether it was ended.
int WaitProgram(pid_t child, int64_t timeoutMs, const volatile sig_atomic_t& interrupted, bool* killed);
// "ffmpeg ended with code 1", "... was ended by signal 9, Killed".
std::string ProgramEnd(const char* program, int status);

// An anonymous file in memory for a program's messages.
UniqueFd OpenMessageFile(const char* name);
// Everything written to it, up to `limit` bytes.
std::string ReadMessageFile(int fd, size_t limit);
// The last `bytes` of those messages on one line, "line / line / line",
// without "Last message repeated" notes, control characters escaped.
std::string MessageTail(int fd, size_t bytes);

// ---------------------------------------------------------------------------
// Audio span and progress
// ---------------------------------------------------------------------------

// Bytes of 44100 Hz 16-bit stereo under the first `frames` frames of an
// fps-per-second video: whole samples, rounded down.
uint64_t AudioBytesForFrames(uint64_t frames, int32_t fps);

// "[#######.............]  35%  630/1800  212 fps  1:05 left": the frames
// written of all (total 0: the count left out), secondsLeft < 0: "--:--".
void FormatProgress(char* out, size_t size, uint64_t frames, uint64_t total, double framesPerSecond,
                    double secondsLeft);

// ---------------------------------------------------------------------------
// Screenshots
// ---------------------------------------------------------------------------

// Writes the picture as folder/quellbrand-NNNN.png with the first number from
// `next` whose file does not exist yet (never replacing one), and advances
// `next` past it. The path written goes to `path`. The picture is width x 480.
Status WriteNumberedPng(const Pixel* picture, const char* folder, uint32_t& next, char* path, size_t pathSize,
                        int32_t width = kScreenWidth);

}  // namespace qb
