// Capture: the show as a video file, and the player's screenshots.
//
// A capture runs the show on the headless frame schedule and hands every
// frame to an ffmpeg process (started without a shell) as raw YUV 4:2:0 on
// one pipe. The soundtrack goes on a second pipe as the very samples our own
// decoder produces, written by a thread that never runs ahead of the frames
// already written: frame k covers k/fps .. (k+1)/fps seconds and the audio
// under it is the music at those positions, so picture and sound are in sync
// by construction, not by a muxer's guess. The video ends with the closing
// picture held for one second.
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
constexpr int32_t kMaxCaptureScale = 4;  // 2560x1920, the 4K tier of the video sites
constexpr int32_t kClosingSeconds = 1;   // the closing picture is held this long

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
  int32_t Scale = 1;  // whole-number nearest-neighbour factor of the 640x480 picture
  int32_t Crf = kDefaultCrf;
  bool Force = false;  // overwrite File
  std::vector<CaptureChapter> Chapters;  // written into the file for players to jump between
  int32_t PictureWidth = kScreenWidth;   // 640, or 1280 with the eyes side by side
  int32_t EncoderTimeoutMs = kEncoderTimeoutMs;
};
constexpr int32_t kMaxPictureWidth = 2 * kScreenWidth;

// The ffmpeg muxer for a file name's extension (.mp4, .mkv, .mov, any case);
// nullptr for any other name.
const char* CaptureMuxerFor(const std::string& file);

// Before loading: finds ffmpeg, checks the output folder and file, and
// reserves FILE.part (taking over one a capture that died left behind, never
// one a live capture holds). Fails with kExitOutput (nothing is left behind).
Status CaptureBegin(const CaptureSettings& settings);
// The soundtrack's samples, from a reader of the stream the show plays
// (null: the video is silent, and stderr says so when it starts). The
// capture owns the reader from here and closes it.
void CaptureUseSoundtrack(PcmReader* reader);
// Each picture the show presents (PictureWidth x 480), with how far through
// the show it is (0..1, for the progress bar). The first call starts ffmpeg. False once the
// capture has failed or been interrupted: the show should stop.
bool CaptureShowFrame(const Pixel* picture, double progress);
// The closing picture, held for one second.
bool CaptureClosingPicture(const Pixel* picture);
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
