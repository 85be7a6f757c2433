// Capture: the show as a video file, and the player's screenshots.
//
// A capture runs the show on the headless frame schedule and hands every
// frame to an ffmpeg process (started without a shell) as raw YUV 4:2:0 on
// one pipe (a GIF's as RGB). The soundtrack goes on a second pipe as the
// very samples our own decoder produces, written by a thread that never runs
// ahead of the frames already written: frame k covers k/fps .. (k+1)/fps
// seconds and the audio under it is the music at those positions, so picture
// and sound are in sync by construction, not by a muxer's guess. The video
// ends with the closing picture held for one second, or a clip where it was
// asked to end.
//
// The format follows the file's extension; a GIF takes the clip twice: the
// first pass makes its palette, the second its pictures.
//
// The file is written as FILE.part beside FILE, locked while the capture
// runs so that no other capture takes it over, checked when ffmpeg is done
// and only then renamed; on any failure or interruption the partial file is
// deleted and the message says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/base.h"
#include "raster/raster.h"

namespace qb {

struct PcmReader;

constexpr int32_t kDefaultCrf = 18;      // x264's "visually lossless" end of the usual range
constexpr int32_t kMaxCrf = 51;
constexpr int32_t kDefaultVp9Crf = 32;   // libvpx's scale, in its realtime mode: about the size x264's 18 gives
constexpr int32_t kMaxCrfOfAnyFormat = 63;  // libvpx's
constexpr int32_t kFormatCrf = -1;       // the format's own default
constexpr int32_t kGifFps = 20;          // 5/100 s a frame: GIF delays are whole hundredths
constexpr int32_t kMaxCaptureScale = 4;  // 2560x1920, the 4K tier of the video sites
constexpr int32_t kClosingSeconds = 1;   // the closing picture is held this long

// What the command line needs to know of a format.
struct CaptureFormatTraits {
  const char* Extension;  // without the dot
  int32_t MaxCrf;         // 0: no quality setting (--crf does not apply)
  int32_t DefaultCrf;
  int32_t DefaultFps;     // 0: the schedule's own default
};
// The format of a file name's extension (any case); nullptr for any other name.
const CaptureFormatTraits* CaptureTraitsFor(const std::string& file);
// ".mp4, .mkv, .mov, .webm or .gif", for messages.
std::string CaptureExtensionList();

// How the eyes sit in a side-by-side picture, for the players that read it
// from the file.
enum class CaptureStereo : uint8_t { None, LeftRight, RightLeft };

// A chapter of the video: seconds from its start.
struct CaptureChapter {
  double Start, End;
  std::string Title;
};

// The longest ffmpeg may take no data, or take to end once it has failed;
// finishing the file it gets this and the time to rewrite it once.
constexpr int32_t kEncoderTimeoutMs = 60000;

struct CaptureSettings {
  std::string File;  // empty: no capture
  int32_t Fps = 60;
  // Whole-number nearest-neighbour factor of the 640x480 picture; of half
  // that, 320x240, for a GIF (the show's own pixels, each 2x2 block's mean).
  int32_t Scale = 1;
  int32_t Crf = kFormatCrf;
  bool Force = false;  // overwrite File
  std::vector<CaptureChapter> Chapters;  // written into the file for players to jump between
  int32_t PictureWidth = kScreenWidth;   // 640, or 1280 with the eyes side by side
  CaptureStereo Stereo = CaptureStereo::None;
  // The frames the video holds, closing picture included, as the show will
  // hand them: what the progress bar counts.
  uint64_t Frames = 0;
  // A clip: the video ends after Frames frames of the show, without the
  // closing picture.
  bool Clip = false;
  int32_t EncoderTimeoutMs = kEncoderTimeoutMs;
};
constexpr int32_t kMaxPictureWidth = 2 * kScreenWidth;

// Before loading: finds ffmpeg and asks it whether it has the format's
// encoders and muxer, checks the output folder and file, and reserves
// FILE.part (taking over one a capture that died left behind, never one a
// live capture holds). Fails with kExitOutput (nothing is left behind).
Status CaptureBegin(const CaptureSettings& settings);
// The soundtrack's samples, from a reader of the stream the show plays
// (null: the video is silent, and stderr says so when it starts). The
// capture owns the reader from here and closes it.
void CaptureUseSoundtrack(PcmReader* reader);
// Each picture the show presents (PictureWidth x 480). The first call of a
// pass starts ffmpeg. False once the capture has failed or been
// interrupted: the show should stop.
bool CaptureShowFrame(const Pixel* picture);
// The closing picture, held for one second (not for a clip).
bool CaptureClosingPicture(const Pixel* picture);
// After the show's frames: true when the format takes them again (a GIF's
// first pass made its palette) and the show is to be rendered once more
// from its start; false after the last pass and once the capture failed.
bool CaptureAnotherPass();
// After the show: waits for ffmpeg (within the bound), checks the file and
// renames it or deletes it, and writes the summary to stderr. Fails with
// kExitOutput, or kExitInterrupted after Ctrl+C, with the reason (and that
// the partial file was deleted).
Status CaptureFinish();
// On any way out that did not reach CaptureFinish (a data file that failed
// to load): ends ffmpeg if it runs and deletes FILE.part. Nothing when no
// capture is under way.
void CaptureAbandon();

// F12 while playing: writes the presented picture (width x 480: 640, or 1280
// side by side) as the first free quellbrand-NNNN.png in the working
// directory and names it on stderr.
void WriteScreenshot(const Pixel* picture, int32_t width);

}  // namespace qb
