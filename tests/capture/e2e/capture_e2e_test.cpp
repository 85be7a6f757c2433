// The whole show captured once, as a user captures it, on the generated data
// pack, at 20 frames per second: every frame of that schedule falls on a
// whole tick, so each can be compared with a --shot of the same tick. What
// the file must hold, by ffprobe and by decoding it again:
//   - the schedule's frames (the show's, then the closing picture for one
//     second), frame k at k/20 s, each showing its own tick and not a
//     neighbour's;
//   - sound from the start as long as the pictures, and it is the very
//     samples our decoder gives for those positions: lined up with them to
//     the sample, where another decoder would be off by its start offset;
//   - a chapter per scene, where the scene starts.
// And, on SDL's disk audio driver, that the samples the capture reads are
// the ones the player's device plays.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../scratch_support.h"
#include "base/base.h"
#include "sound/sound.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = QB_PLAYER;
const std::string kData = QB_E2E_DATA;
const std::string kSoundtrack = kData + "/Sound/QLB2-1.mp3";
constexpr int kFps = 20;
constexpr int kTicksPerFrame = 100 / kFps;
constexpr int kLastScriptTick = 26791;
constexpr int kWidth = 640, kHeight = 480;
constexpr size_t kRgbBytes = size_t(kWidth) * kHeight * 3;

struct Outcome {
  int Code = -1;
  std::string Out, Err;
};

// A program with an argument vector, stdout and stderr kept apart.
Outcome RunProgram(const std::vector<std::string>& args) {
  const std::string errPath = qb::test::ScratchPath("stderr.txt");
  int out[2];
  Outcome r;
  if (pipe(out) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::FILE* err = std::fopen(errPath.c_str(), "w");
    if (err) dup2(fileno(err), 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  char buf[1 << 16];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) r.Out.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream f(errPath);
  std::ostringstream s;
  s << f.rdbuf();
  r.Err = s.str();
  std::remove(errPath.c_str());
  return r;
}

bool HaveTools() {
  return RunProgram({"ffprobe", "-version"}).Code == 0 && RunProgram({"ffmpeg", "-version"}).Code == 0;
}

std::string Field(const std::string& probe, const std::string& key) {
  const size_t at = probe.find("\n" + key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 2;
  return probe.substr(from, probe.find('\n', from) - from);
}

// ffprobe's key=value lines of one stream ("v:0", "a:0"), each after a line break.
std::string Probe(const std::string& file, const char* stream) {
  std::string lines = "\n";
  lines += RunProgram({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                       "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_frames,duration,start_time,"
                       "sample_rate,channels,color_space",
                       "-of", "default=noprint_wrappers=1", file})
               .Out;
  return lines;
}

std::vector<uint8_t> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  return rgb;
}

double MeanDifference(const uint8_t* a, const uint8_t* b) {
  uint64_t sum = 0;
  for (size_t i = 0; i < kRgbBytes; ++i) sum += uint64_t(std::abs(int(a[i]) - int(b[i])));
  return double(sum) / double(kRgbBytes);
}

// The schedule: frame k shows the position k * 176400 / fps bytes, whose tick
// is that / 1764, and the show's loop ends after the first frame past tick
// 26791; then the closing picture for one second.
int ShowFrames() {
  for (int k = 0;; ++k)
    if (int64_t(k) * 176400 / kFps / 1764 > kLastScriptTick) return k + 1;
}

// Our decoder's samples of the soundtrack from the start (16-bit stereo),
// or from sample frame `from` on.
std::vector<int16_t> OurSamples(size_t frames, size_t from = 0) {
  std::FILE* log = std::tmpfile();
  qb::ConsoleInit(log, false);
  qb::AudioSelectOutput(qb::AudioOutput::Schedule);
  std::vector<int16_t> pcm((from + frames) * 2);
  if (qb::AudioInit()) {
    const uint32_t stream = qb::AudioStreamCreateFile(kSoundtrack);
    if (qb::PcmReader* reader = qb::AudioStreamOpenReader(stream)) {
      qb::PcmReaderRead(reader, reinterpret_cast<uint8_t*>(pcm.data()), pcm.size() * 2);
      qb::PcmReaderClose(reader);
    }
  }
  pcm.erase(pcm.begin(), pcm.begin() + ptrdiff_t(from * 2));
  qb::AudioFree();
  qb::AudioSelectOutput(qb::AudioOutput::Device);
  std::fclose(log);
  return pcm;
}

// The lag (in samples, -range..range) at which `got` best matches `want`
// over `length` samples from `from`, by normalised correlation of the
// channels' sum, and that correlation.
std::pair<int, double> BestLag(const std::vector<int16_t>& want, const std::vector<int16_t>& got, size_t from,
                               size_t length, int range) {
  auto mono = [](const std::vector<int16_t>& v, size_t i) { return double(v[2 * i]) + double(v[2 * i + 1]); };
  int best = 0;
  double bestScore = -2;
  for (int lag = -range; lag <= range; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = from; i < from + length; ++i) {
      const double a = mono(want, i), b = mono(got, size_t(int64_t(i) + lag));
      ab += a * b;
      aa += a * a;
      bb += b * b;
    }
    const double score = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return {best, bestScore};
}

// ---------------------------------------------------------------------------

TEST(CaptureWholeShow, FramesOnTheScheduleAndTheSoundLinedUpToTheSample) {
  if (!fs::exists(kData + "/.complete")) GTEST_SKIP() << "no data pack";
  if (!HaveTools()) GTEST_SKIP() << "no ffmpeg or ffprobe";
  const fs::path dir = qb::test::ScratchDir() / "whole-show";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string video = (dir / "show.mp4").string();

  const auto start = std::chrono::steady_clock::now();
  const Outcome capture =
      RunProgram({kPlayer, "--data", kData, "--fps", std::to_string(kFps), "--capture", video});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(capture.Code, 0) << capture.Err;
  // Not a terminal: the loading log (stdout is left empty), no progress
  // bar, then one summary line.
  EXPECT_EQ(capture.Out, "");
  const size_t logEnd = capture.Err.find("Loading Music");
  ASSERT_NE(logEnd, std::string::npos) << capture.Err;
  const std::string after = capture.Err.substr(capture.Err.find('\n', logEnd) + 1);
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1) << capture.Err;
  EXPECT_EQ(after.rfind("quellbrand: wrote " + video + ": ", 0), 0u) << capture.Err;
  EXPECT_EQ(capture.Err.find('\r'), std::string::npos);
  EXPECT_FALSE(fs::exists(video + ".part"));

  const int showFrames = ShowFrames();
  const int frames = showFrames + kFps;
  const double length = double(frames) / kFps;
  std::printf("captured %d frames (%.2f s of video) in %.1f s: %.1fx real time, %.1f MB\n", frames, length, seconds,
              length / seconds, double(fs::file_size(video)) / 1e6);

  // ffprobe: the schedule's frames from 0 s, the sound as long as the pictures.
  const std::string v = Probe(video, "v:0"), a = Probe(video, "a:0");
  EXPECT_EQ(Field(v, "codec_name"), "h264");
  EXPECT_EQ(Field(v, "pix_fmt"), "yuv420p");
  EXPECT_EQ(Field(v, "width") + "x" + Field(v, "height"), "640x480");
  EXPECT_EQ(Field(v, "r_frame_rate"), "20/1");
  EXPECT_EQ(Field(v, "nb_frames"), std::to_string(frames));
  EXPECT_NEAR(std::stod(Field(v, "duration")), length, 1e-6);
  EXPECT_EQ(std::stod(Field(v, "start_time")), 0.0);
  EXPECT_EQ(Field(a, "codec_name"), "aac");
  EXPECT_EQ(Field(a, "sample_rate") + " " + Field(a, "channels"), "44100 2");
  EXPECT_EQ(std::stod(Field(a, "start_time")), 0.0);
  EXPECT_NEAR(std::stod(Field(a, "duration")), length, 1024.0 / 44100);  // one AAC frame at most

  // A chapter per scene, where the scene starts, the last one to the end.
  const std::string chapters = "\n" + RunProgram({"ffprobe", "-v", "error", "-show_entries",
                                                   "chapter=start_time,end_time:chapter_tags=title", "-of",
                                                   "default=noprint_wrappers=1", video})
                                          .Out;
  const std::pair<double, const char*> scenes[] = {
      {0, "intro crawl, star sky + planet"}, {30.60, "fighter"}, {45.01, "sky wipe"}, {145.01, "credits"},
      {255.01, "logo"}};
  for (const auto& [at, title] : scenes) {
    const size_t found = chapters.find("\nTAG:title=" + std::string(title) + "\n");
    ASSERT_NE(found, std::string::npos) << title << " in " << chapters;
    const size_t from = chapters.rfind("\nstart_time=", found);
    EXPECT_NEAR(std::stod(chapters.substr(from + 12)), at, 0.001) << title;
  }
  EXPECT_EQ(std::count(chapters.begin(), chapters.end(), '\n') / 3, 16) << chapters;
  const size_t lastEnd = chapters.rfind("\nend_time=");
  ASSERT_NE(lastEnd, std::string::npos);
  EXPECT_NEAR(std::stod(chapters.substr(lastEnd + 10)), length, 0.001);

  // The sound decoded again against our decoder's samples: the same length,
  // and lined up to the sample in the quiet opening, the middle and the end.
  const Outcome decoded = RunProgram({"ffmpeg", "-v", "error", "-i", video, "-map", "0:a", "-f", "s16le", "-"});
  ASSERT_EQ(decoded.Code, 0) << decoded.Err;
  std::vector<int16_t> got(decoded.Out.size() / 2);
  std::memcpy(got.data(), decoded.Out.data(), got.size() * 2);
  const size_t samples = size_t(frames) * 44100 / kFps;
  EXPECT_NEAR(double(got.size() / 2), double(samples), 1024) << "decoded sample frames";
  const std::vector<int16_t> want = OurSamples(samples);
  got.resize(want.size());
  constexpr int kRange = 2048;  // well past any decoder's start offset
  for (double at : {1.0, 100.0, 250.0}) {
    const auto [lag, score] = BestLag(want, got, size_t(at * 44100), 22050, kRange);
    EXPECT_EQ(lag, 0) << "at " << at << " s (correlation " << score << ")";
    EXPECT_GT(score, 0.95) << "at " << at << " s";
  }

  // Frames: each against the shot of its own tick and of the ticks of the
  // frames beside it; the closing picture from frame `showFrames` to the end.
  const int ticks[] = {3900, 9500, 16500, 21000};
  std::vector<std::string> shotArgs = {kPlayer, "--data", kData, "--fps", std::to_string(kFps)};
  std::string select;
  for (int t : ticks) {
    for (int d : {-kTicksPerFrame, 0, kTicksPerFrame})
      shotArgs.insert(shotArgs.end(), {"--shot", std::to_string(t + d), (dir / (std::to_string(t + d) + ".png")).string()});
    select += "eq(n\\," + std::to_string(t / kTicksPerFrame) + ")+";
  }
  shotArgs.insert(shotArgs.end(), {"--shot", "30000", (dir / "closing.png").string()});
  const Outcome shots = RunProgram(shotArgs);
  ASSERT_EQ(shots.Code, 0) << shots.Err;
  for (int n : {showFrames - 1, showFrames, frames - 1}) select += "eq(n\\," + std::to_string(n) + ")+";
  select.pop_back();
  const Outcome picked = RunProgram({"ffmpeg", "-v", "error", "-i", video, "-vf", "select=" + select, "-fps_mode",
                                 "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  ASSERT_EQ(picked.Code, 0) << picked.Err;
  ASSERT_EQ(picked.Out.size(), kRgbBytes * (std::size(ticks) + 3));
  auto frame = [&](size_t i) { return reinterpret_cast<const uint8_t*>(picked.Out.data()) + i * kRgbBytes; };
  for (size_t i = 0; i < std::size(ticks); ++i) {
    const int t = ticks[i];
    const std::vector<uint8_t> before = ReadPng((dir / (std::to_string(t - kTicksPerFrame) + ".png")).string());
    const std::vector<uint8_t> own = ReadPng((dir / (std::to_string(t) + ".png")).string());
    const std::vector<uint8_t> after = ReadPng((dir / (std::to_string(t + kTicksPerFrame) + ".png")).string());
    ASSERT_EQ(own.size(), kRgbBytes);
    const double mine = MeanDifference(frame(i), own.data());
    const double earlier = MeanDifference(frame(i), before.data()), later = MeanDifference(frame(i), after.data());
    std::printf("tick %d: mean difference %.2f to its own shot, %.2f and %.2f to its neighbours'\n", t, mine,
                earlier, later);
    EXPECT_LT(mine, 3.0) << "tick " << t;
    EXPECT_LT(mine * 2, std::min(earlier, later)) << "tick " << t;
  }
  const std::vector<uint8_t> closing = ReadPng((dir / "closing.png").string());
  ASSERT_EQ(closing.size(), kRgbBytes);
  const size_t last = std::size(ticks);
  EXPECT_GT(MeanDifference(frame(last), closing.data()), 10.0) << "the show's last frame";
  EXPECT_LT(MeanDifference(frame(last + 1), closing.data()), 3.0) << "the closing picture's first frame";
  EXPECT_LT(MeanDifference(frame(last + 2), closing.data()), 3.0) << "the video's last frame";
  fs::remove_all(dir);
}

// A folder of its own for one test, emptied, in the process's scratch
// folder (gone when the process ends).
fs::path Scratch(const std::string& name) {
  const fs::path dir = qb::test::ScratchDir() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A clip from 30 s to 31.5 s at 20 per second: 30 frames, the first at
// tick 3000 and the last at tick 3145, across the fighter's mark (30.60 s).
// Its length, its first and last pictures against --shots of those ticks
// (and not of the ticks beside them), its sound from 30 s to the sample,
// and the chapters of the span; --frames writes the same span.
TEST(CaptureClip, TheSpansPicturesSoundAndChaptersAndNothingMore) {
  if (!fs::exists(kData + "/.complete")) GTEST_SKIP() << "no data pack";
  if (!HaveTools()) GTEST_SKIP() << "no ffmpeg or ffprobe";
  const fs::path dir = Scratch("clip");
  const std::string video = (dir / "clip.mp4").string();
  const std::vector<std::string> clip = {kPlayer, "--data", kData, "--fps", std::to_string(kFps), "--start", "30",
                                         "--until", "0:31.5"};
  std::vector<std::string> args = clip;
  args.insert(args.end(), {"--capture", video});
  const Outcome capture = RunProgram(args);
  ASSERT_EQ(capture.Code, 0) << capture.Err;
  constexpr int kFrames = 30;
  const std::string v = Probe(video, "v:0"), a = Probe(video, "a:0");
  EXPECT_EQ(Field(v, "nb_frames"), std::to_string(kFrames));
  EXPECT_NEAR(std::stod(Field(v, "duration")), 1.5, 1e-6);
  EXPECT_NEAR(std::stod(Field(a, "duration")), 1.5, 1024.0 / 44100);

  const std::string chapters = RunProgram({"ffprobe", "-v", "error", "-show_entries",
                                           "chapter=start_time,end_time:chapter_tags=title", "-of", "csv=p=0", video})
                                   .Out;
  EXPECT_EQ(chapters,
            "0.000000,0.600000,\"intro crawl, star sky + planet\"\n"
            "0.600000,1.500000,fighter\n");

  // The sound is the music from 30 s: lined up to the sample with our
  // decoder's samples from there.
  const Outcome decoded = RunProgram({"ffmpeg", "-v", "error", "-i", video, "-map", "0:a", "-f", "s16le", "-"});
  ASSERT_EQ(decoded.Code, 0) << decoded.Err;
  std::vector<int16_t> got(decoded.Out.size() / 2);
  std::memcpy(got.data(), decoded.Out.data(), got.size() * 2);
  const std::vector<int16_t> want = OurSamples(66150, 30 * 44100);
  ASSERT_GE(got.size(), want.size() - 2048);
  const auto [lag, score] = BestLag(want, got, 4096, 44100, 2048);
  EXPECT_EQ(lag, 0) << "correlation " << score;
  EXPECT_GT(score, 0.95);

  std::vector<std::string> shotArgs = {kPlayer, "--data", kData, "--fps", std::to_string(kFps), "--start", "29.95"};
  const int ticks[] = {3000, 3145};  // frames 0 and 29
  for (int t : ticks)
    for (int d : {-kTicksPerFrame, 0, kTicksPerFrame})
      shotArgs.insert(shotArgs.end(), {"--shot", std::to_string(t + d), (dir / (std::to_string(t + d) + ".png")).string()});
  const Outcome shots = RunProgram(shotArgs);
  ASSERT_EQ(shots.Code, 0) << shots.Err;
  const Outcome picked = RunProgram({"ffmpeg", "-v", "error", "-i", video, "-vf",
                                     "select=eq(n\\,0)+eq(n\\," + std::to_string(kFrames - 1) + ")", "-fps_mode",
                                     "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  ASSERT_EQ(picked.Code, 0) << picked.Err;
  ASSERT_EQ(picked.Out.size(), kRgbBytes * 2);
  for (size_t i = 0; i < 2; ++i) {
    const uint8_t* frame = reinterpret_cast<const uint8_t*>(picked.Out.data()) + i * kRgbBytes;
    const int t = ticks[i];
    const std::vector<uint8_t> before = ReadPng((dir / (std::to_string(t - kTicksPerFrame) + ".png")).string());
    const std::vector<uint8_t> own = ReadPng((dir / (std::to_string(t) + ".png")).string());
    const std::vector<uint8_t> after = ReadPng((dir / (std::to_string(t + kTicksPerFrame) + ".png")).string());
    ASSERT_EQ(own.size(), kRgbBytes);
    const double mine = MeanDifference(frame, own.data());
    const double earlier = MeanDifference(frame, before.data()), later = MeanDifference(frame, after.data());
    std::printf("tick %d: mean difference %.2f to its own shot, %.2f and %.2f to its neighbours'\n", t, mine,
                earlier, later);
    EXPECT_LT(mine, 3.0) << "tick " << t;
    EXPECT_LT(mine * 2, std::min(earlier, later)) << "tick " << t;
  }

  args = clip;
  args.insert(args.end(), {"--frames", (dir / "frames").string()});
  const Outcome frames = RunProgram(args);
  ASSERT_EQ(frames.Code, 0) << frames.Err;
  EXPECT_TRUE(fs::exists(dir / "frames" / "000029.png"));
  EXPECT_FALSE(fs::exists(dir / "frames" / "000030.png"));
  fs::remove_all(dir);
}

// Each format by its extension, a clip of a few frames: ffprobe opens it
// with its codecs, and the side-by-side and cross-eyed pictures carry the
// stereo 3D metadata the container has (Matroska's and WebM's StereoMode,
// read back as the stream's stereo data; in an MP4 the H.264 frame-packing
// message, read back as the frames').
TEST(CaptureFormats, EachOpensWithItsCodecsAndItsStereoMetadata) {
  if (!fs::exists(kData + "/.complete")) GTEST_SKIP() << "no data pack";
  if (!HaveTools()) GTEST_SKIP() << "no ffmpeg or ffprobe";
  const fs::path dir = Scratch("formats");
  struct Case {
    const char* File;
    const char* Glasses;
    const char* Video;   // codec, size, rate
    const char* Audio;   // codec ("": no sound stream)
    const char* Stereo;  // the stream's stereo mode and data, as ffprobe prints them
    bool FramePacking;   // the frames carry stereo 3D data
  };
  const Case cases[] = {
      {"plain.webm", "red-blue", "vp9 640x480 10/1", "opus", "", false},
      {"chat.gif", "red-blue", "gif 320x240 20/1", "", "", false},
      {"sbs.mkv", "side-by-side", "h264 1280x480 10/1", "aac", "left_right side by side inverted=0", true},
      {"sbs.mp4", "side-by-side", "h264 1280x480 10/1", "aac", "", true},
      {"cross.webm", "cross-eyed", "vp9 1280x480 10/1", "opus", "right_left side by side inverted=1", false},
      {"cross.mkv", "cross-eyed", "h264 1280x480 10/1", "aac", "right_left side by side inverted=1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string video = (dir / c.File).string();
    // From the start: no frames to catch up on before the clip.
    std::vector<std::string> args = {kPlayer, "--data", kData, "--until", "0.3", "--glasses", c.Glasses,
                                     "--capture", video};
    if (std::string(c.File).find(".gif") == std::string::npos) args.insert(args.end(), {"--fps", "10"});
    const Outcome capture = RunProgram(args);
    ASSERT_EQ(capture.Code, 0) << capture.Err;
    const std::string v = Probe(video, "v:0"), a = Probe(video, "a:0");
    EXPECT_EQ(Field(v, "codec_name") + " " + Field(v, "width") + "x" + Field(v, "height") + " " +
                  Field(v, "r_frame_rate"),
              c.Video);
    EXPECT_EQ(Field(a, "codec_name"), c.Audio);
    std::string stereo = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream_tags=stereo_mode:stream_side_data=type,inverted", "-of",
                                     "default=nw=1:nk=1", video})
                             .Out;
    std::replace(stereo.begin(), stereo.end(), '\n', ' ');
    if (!stereo.empty()) stereo.pop_back();
    // ffprobe prints inverted's value alone; its name makes the case readable.
    const size_t inverted = stereo.rfind(' ');
    if (inverted != std::string::npos) stereo.insert(inverted + 1, "inverted=");
    EXPECT_EQ(stereo, c.Stereo);
    const std::string frameData = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-read_intervals",
                                              "%+#1", "-show_entries", "frame_side_data=side_data_type", "-of",
                                              "default=nw=1:nk=1", video})
                                      .Out;
    EXPECT_EQ(frameData.find("Stereo 3D") != std::string::npos, c.FramePacking) << frameData;
  }
  fs::remove_all(dir);
}

// The player's device (SDL's disk driver, which writes what it plays to a
// file) and the capture's reader give the same bytes from the stream's start.
TEST(CaptureReader, ReadsWhatThePlayerPlays) {
  if (!fs::exists(kData + "/.complete")) GTEST_SKIP() << "no data pack";
  const std::string sink = qb::test::ScratchPath("disk.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", sink.c_str(), 1);
  std::FILE* log = std::tmpfile();
  qb::ConsoleInit(log, false);
  qb::AudioSelectOutput(qb::AudioOutput::Device);
  if (!qb::AudioInit()) GTEST_SKIP() << "no SDL disk audio: " << qb::AudioSilenceReason();
  ASSERT_TRUE(qb::AudioStart());
  const uint32_t stream = qb::AudioStreamCreateFile(kSoundtrack);
  ASSERT_NE(stream, 0u);
  struct stat before {};
  stat(sink.c_str(), &before);
  ASSERT_TRUE(qb::AudioStreamPlay(stream, true));
  constexpr size_t kCompared = 44100 * 4;  // a second
  constexpr size_t kSlack = 65536;         // device buffers between the stat and the start
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  struct stat now {};
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stat(sink.c_str(), &now);
  } while (size_t(now.st_size - before.st_size) < kCompared + kSlack && std::chrono::steady_clock::now() < until);
  qb::PcmReader* reader = qb::AudioStreamOpenReader(stream);
  qb::AudioStop();
  qb::AudioFree();
  std::fclose(log);
  ASSERT_NE(reader, nullptr);
  std::vector<uint8_t> read(kCompared);
  qb::PcmReaderRead(reader, read.data(), read.size());
  qb::PcmReaderClose(reader);

  std::ifstream f(sink, std::ios::binary);
  std::string played((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(sink.c_str());
  ASSERT_GE(played.size(), size_t(before.st_size) + kCompared + kSlack);
  // The music starts where the device's silence before it ends, somewhere in
  // the slack; from there it must be byte for byte the reader's.
  bool found = false;
  for (size_t at = size_t(before.st_size); at <= size_t(before.st_size) + kSlack && !found; at += 4)
    found = std::memcmp(played.data() + at, read.data(), read.size()) == 0;
  EXPECT_TRUE(found) << "the device's bytes are not the reader's";
}

}  // namespace
