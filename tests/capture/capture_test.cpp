// The capture module without the show: the colour conversion and scaling,
// ffmpeg's command line, the output checks and their messages, short
// captures through the real ffmpeg (a few frames and a made-up soundtrack),
// the failure and interruption paths, the progress line, the command line,
// and numbered screenshots.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../scratch_support.h"
#include "../full_disk_support.h"
#include "../sound/mp3_fixture.h"
#include "capture/capture_local.h"
#include "base/base.h"
#include "driver/driver.h"
#include "sound/sound.h"

namespace fs = std::filesystem;

namespace qb {
namespace {

// A scratch folder of this process's own (gone when it ends), emptied for each test.
std::string Scratch(const std::string& test) {
  const fs::path dir = qb::test::ScratchDir() / test;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// The start of a script that plays ffmpeg: asked what it has (before a
// capture begins), it lists the muxers and encoders of an MP4 and a
// Matroska file, as ffmpeg does.
const std::string kFfmpegScript =
    "#!/bin/sh\ncase \"$2\" in -muxers|-encoders|-filters)\n"
    "  printf ' E mp4 x\\n E matroska x\\n V....D libx264 x\\n A..... aac x\\n'; exit 0;;\nesac\n";

bool HaveFfmpeg() { return !FindProgram("ffmpeg", std::getenv("PATH")).empty() && !FindProgram("ffprobe", std::getenv("PATH")).empty(); }

// Runs a program with an argument vector; returns its stdout.
std::string RunProgram(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

// ffprobe's key=value lines of one stream ("v:0", "a:0"), empty when there is none.
std::string Probe(const std::string& file, const std::string& stream) {
  return RunProgram({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                     "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_frames,duration,start_time,"
                     "sample_rate,channels,color_space",
                     "-of", "default=noprint_wrappers=1", file});
}

std::string Field(const std::string& probe, const std::string& key) {
  const size_t at = probe.find(key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 1;
  return probe.substr(from, probe.find('\n', from) - from);
}

// ---------------------------------------------------------------------------
// Colour conversion and scaling
// ---------------------------------------------------------------------------

struct Yuv {
  int Y, Cb, Cr;
};

TEST(Yuv420, ReferenceColoursOfBothMatrices) {
  struct Case {
    YuvMatrix Matrix;
    Pixel Colour;
    Yuv Want;
  };
  // The standard limited-range values of the colour bars.
  const Case cases[] = {
      {YuvMatrix::Bt601, 0xFF0000, {81, 90, 240}},   {YuvMatrix::Bt601, 0x00FF00, {145, 54, 34}},
      {YuvMatrix::Bt601, 0x0000FF, {41, 240, 110}},  {YuvMatrix::Bt601, 0xFFFFFF, {235, 128, 128}},
      {YuvMatrix::Bt601, 0x000000, {16, 128, 128}},  {YuvMatrix::Bt601, 0x808080, {126, 128, 128}},
      {YuvMatrix::Bt709, 0xFF0000, {63, 102, 240}},  {YuvMatrix::Bt709, 0x00FF00, {173, 42, 26}},
      {YuvMatrix::Bt709, 0x0000FF, {32, 240, 118}},  {YuvMatrix::Bt709, 0xFFFFFF, {235, 128, 128}},
      {YuvMatrix::Bt709, 0x3F3F3F, {70, 128, 128}},
  };
  std::vector<Pixel> picture(kScreenPixels);
  std::vector<uint8_t> yuv(Yuv420Bytes(1));
  for (const Case& c : cases) {
    // The depth byte must not matter.
    std::fill(picture.begin(), picture.end(), c.Colour | 0xA5000000u);
    PictureToYuv420(picture.data(), 1, c.Matrix, yuv.data());
    const size_t luma = size_t(kScreenPixels), chroma = luma / 4;
    EXPECT_EQ(yuv[luma / 2 + 7], c.Want.Y) << std::hex << c.Colour;
    EXPECT_EQ(yuv[luma + chroma / 2], c.Want.Cb) << std::hex << c.Colour;
    EXPECT_EQ(yuv[luma + chroma + chroma / 2], c.Want.Cr) << std::hex << c.Colour;
  }
  EXPECT_EQ(MatrixForHeight(480), YuvMatrix::Bt601);
  EXPECT_EQ(MatrixForHeight(960), YuvMatrix::Bt709);
}

// Against a plain reference: the picture scaled by repetition, then each
// output pixel's luma and each 2x2 block's mean colour by the formulas in
// doubles. Rounding may differ by one; a wrong index, plane or block does not.
TEST(Yuv420, EveryScaleIsNearestNeighbourWithTwoByTwoChroma) {
  std::mt19937 random(8);
  std::vector<Pixel> picture(size_t(kMaxPictureWidth) * kScreenHeight);
  for (Pixel& p : picture) p = random();
  // Every scale of the 640x480 picture, then of the eyes side by side at 1280x480.
  for (int i = 0; i < 2 * kMaxCaptureScale; ++i) {
    const int width = i < kMaxCaptureScale ? kScreenWidth : kMaxPictureWidth;
    const int scale = i % kMaxCaptureScale + 1;
    SCOPED_TRACE(std::to_string(width) + " wide at scale " + std::to_string(scale));
    const int w = width * scale, h = kScreenHeight * scale;
    const YuvMatrix matrix = MatrixForHeight(h);
    const double kr = matrix == YuvMatrix::Bt709 ? 0.2126 : 0.299, kb = matrix == YuvMatrix::Bt709 ? 0.0722 : 0.114;
    std::vector<uint8_t> yuv(Yuv420Bytes(scale, width));
    PictureToYuv420(picture.data(), scale, matrix, yuv.data(), width);
    auto at = [&](int x, int y) { return picture[size_t(y / scale) * width + size_t(x / scale)]; };
    auto luma = [&](double r, double g, double b) { return kr * r + (1 - kr - kb) * g + kb * b; };
    int worst = 0;
    for (int y = 0; y < h; y += 3) {
      for (int x = 0; x < w; x += 5) {
        const Pixel p = at(x, y);
        const double want = 16 + 219.0 / 255 * luma(PixelRed(p), PixelGreen(p), PixelBlue(p));
        worst = std::max(worst, int(std::abs(yuv[size_t(y) * w + x] - std::lround(want))));
      }
    }
    const uint8_t* cb = yuv.data() + size_t(w) * h;
    const uint8_t* cr = cb + size_t(w / 2) * (h / 2);
    for (int y = 0; y < h / 2; y += 3) {
      for (int x = 0; x < w / 2; x += 5) {
        double r = 0, g = 0, b = 0;
        for (int i = 0; i < 4; ++i) {
          const Pixel p = at(2 * x + i % 2, 2 * y + i / 2);
          r += PixelRed(p) / 4.0;
          g += PixelGreen(p) / 4.0;
          b += PixelBlue(p) / 4.0;
        }
        const double l = luma(r, g, b);
        const double wantCb = 128 + 224.0 / 255 * (b - l) / (2 * (1 - kb));
        const double wantCr = 128 + 224.0 / 255 * (r - l) / (2 * (1 - kr));
        const size_t i = size_t(y) * (w / 2) + x;
        worst = std::max({worst, int(std::abs(cb[i] - std::lround(wantCb))), int(std::abs(cr[i] - std::lround(wantCr)))});
      }
    }
    EXPECT_LE(worst, 1) << "scale " << scale;
  }
}

// ---------------------------------------------------------------------------
// ffmpeg's command line and where ffmpeg is
// ---------------------------------------------------------------------------

// The values of every occurrence of an option, in order.
std::vector<std::string> Values(const std::vector<std::string>& args, const std::string& option) {
  std::vector<std::string> v;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == option) v.push_back(args[i + 1]);
  return v;
}

std::string After(const std::vector<std::string>& args, const std::string& option) {
  const std::vector<std::string> v = Values(args, option);
  return v.empty() ? "<absent>" : v.front();
}

using Strings = std::vector<std::string>;

const VideoFormat& FormatOf(const char* file) {
  const VideoFormat* f = CaptureFormatFor(file);
  EXPECT_NE(f, nullptr) << file;
  return *f;
}

TEST(FfmpegArguments, InputsMatchWhatIsWrittenAndTheOutputIsOneFileArgument) {
  struct Case {
    FfmpegJob Job;
    bool FastStart;
    const char* Video;  // encoder
    const char* Audio;  // encoder, when there is sound
  };
  const Case cases[] = {
      {{640, 480, 60, 18, true, &FormatOf("a.mp4"), YuvMatrix::Bt601, "-x pipe:1 'a\" b.mp4.part"}, true, "libx264",
       "aac"},
      {{1280, 960, 30, 23, false, &FormatOf("a.mkv"), YuvMatrix::Bt709, "/tmp/show.mkv.part"}, false, "libx264", "aac"},
      {{2560, 1920, 1, 0, true, &FormatOf("a.mov"), YuvMatrix::Bt709, "show.mov.part"}, true, "libx264", "aac"},
      {{640, 480, 60, 40, true, &FormatOf("a.webm"), YuvMatrix::Bt601, "show.webm.part"}, false, "libvpx-vp9",
       "libopus"},
  };
  for (const Case& c : cases) {
    const FfmpegJob& j = c.Job;
    const std::vector<std::string> a = FfmpegArguments(j);
    SCOPED_TRACE(j.Output);
    EXPECT_EQ(a.front(), "ffmpeg");
    // The frames: raw 4:2:0 of the scaled size at the schedule's rate, on fd 3.
    EXPECT_EQ(After(a, "-video_size"), std::to_string(j.Width) + "x" + std::to_string(j.Height));
    EXPECT_EQ(After(a, "-framerate"), std::to_string(j.Fps));
    EXPECT_EQ(Values(a, "-pix_fmt"), Strings({"yuv420p", "yuv420p"}));  // in and out
    // The samples, when there are any: 44100 Hz 16-bit stereo on fd 4, mapped.
    if (j.Audio) {
      EXPECT_EQ(Values(a, "-i"), Strings({"pipe:3", "pipe:4"}));
      EXPECT_EQ(Values(a, "-f"), Strings({"rawvideo", "s16le", j.Format->Muxer}));
      EXPECT_EQ(Values(a, "-map"), Strings({"0:v", "1:a"}));
      EXPECT_EQ(After(a, "-ar") + " " + After(a, "-ac"), "44100 2");
      EXPECT_EQ(After(a, "-c:a"), c.Audio);
    } else {
      EXPECT_EQ(Values(a, "-i"), Strings({"pipe:3"}));
      EXPECT_EQ(Values(a, "-f"), Strings({"rawvideo", j.Format->Muxer}));
      EXPECT_EQ(Values(a, "-map"), Strings({"0:v"}));
      EXPECT_EQ(After(a, "-c:a"), "<absent>");
    }
    // 4:2:0 tagged with the matrix the conversion used, at the quality asked.
    EXPECT_EQ(After(a, "-c:v"), c.Video);
    EXPECT_EQ(After(a, "-crf"), std::to_string(j.Crf));
    EXPECT_EQ(After(a, "-colorspace"), j.Matrix == YuvMatrix::Bt709 ? "bt709" : "smpte170m");
    EXPECT_EQ(After(a, "-movflags") == "+faststart", c.FastStart);
    // The output last, whole, as a file URL whatever its name looks like.
    EXPECT_EQ(a.back(), "file:" + j.Output);
  }
}

// A GIF: RGB frames at its own size, a palette made from them all to
// standard output, then the pictures with that palette (fed on its own
// pipe) into the file.
TEST(FfmpegArguments, AGifIsAPaletteThenItsPictures) {
  FfmpegJob job{320, 240, 20, 0, false, &FormatOf("a.gif"), YuvMatrix::Bt601, "a.gif.part"};
  job.Pass = FfmpegPass::Palette;
  const Strings palette = FfmpegArguments(job);
  EXPECT_EQ(Values(palette, "-i"), Strings({"pipe:3"}));
  EXPECT_EQ(Values(palette, "-pix_fmt"), Strings({"rgb24", "rgba"}));
  EXPECT_EQ(After(palette, "-video_size"), "320x240");
  EXPECT_EQ(After(palette, "-vf").rfind("palettegen=", 0), 0u);
  EXPECT_EQ(palette.back(), "pipe:1");
  job.Pass = FfmpegPass::Pictures;
  const Strings pictures = FfmpegArguments(job);
  EXPECT_EQ(Values(pictures, "-i"), Strings({"pipe:3", "pipe:6"}));
  EXPECT_EQ(Values(pictures, "-video_size"), Strings({"320x240", "16x16"}));
  EXPECT_NE(After(pictures, "-lavfi").find("paletteuse"), std::string::npos);
  EXPECT_EQ(Values(pictures, "-f"), Strings({"rawvideo", "rawvideo", "gif"}));
  EXPECT_EQ(pictures.back(), "file:a.gif.part");
}

// Side by side, each container says so as far as it can: Matroska and WebM
// in either order of the eyes, the H.264 picture itself only with the left
// eye first.
TEST(FfmpegArguments, StereoMetadataWhereTheFormatHasIt) {
  struct Case {
    const char* File;
    CaptureStereo Stereo;
    const char* Metadata;    // after -metadata:s:v:0
    const char* X264Params;  // after -x264-params
  };
  const Case cases[] = {
      {"a.mkv", CaptureStereo::LeftRight, "stereo_mode=left_right", "frame-packing=3"},
      {"a.mkv", CaptureStereo::RightLeft, "stereo_mode=right_left", "<absent>"},
      {"a.webm", CaptureStereo::LeftRight, "stereo_mode=left_right", "<absent>"},
      {"a.webm", CaptureStereo::RightLeft, "stereo_mode=right_left", "<absent>"},
      {"a.mp4", CaptureStereo::LeftRight, "<absent>", "frame-packing=3"},
      {"a.mov", CaptureStereo::RightLeft, "<absent>", "<absent>"},
      {"a.mkv", CaptureStereo::None, "<absent>", "<absent>"},
  };
  for (const Case& c : cases) {
    FfmpegJob job{1280, 480, 60, 18, true, &FormatOf(c.File), YuvMatrix::Bt601, "x.part"};
    job.Stereo = c.Stereo;
    const Strings a = FfmpegArguments(job);
    EXPECT_EQ(After(a, "-metadata:s:v:0"), c.Metadata) << c.File << " " << int(c.Stereo);
    EXPECT_EQ(After(a, "-x264-params"), c.X264Params) << c.File << " " << int(c.Stereo);
  }
}

// Chapters come as a third (or second, without sound) input of their own,
// and the output takes its chapters from it.
TEST(FfmpegArguments, ChaptersAreAMetadataInputOnTheirOwnPipe) {
  for (const bool audio : {true, false}) {
    FfmpegJob job{640, 480, 60, 18, audio, &FormatOf("a.mkv"), YuvMatrix::Bt601, "show.mkv.part"};
    job.Chapters = true;
    const std::vector<std::string> a = FfmpegArguments(job);
    SCOPED_TRACE(audio ? "with sound" : "silent");
    const Strings inputs = Values(a, "-i");
    ASSERT_FALSE(inputs.empty());
    EXPECT_EQ(inputs.back(), "pipe:5");
    EXPECT_EQ(After(a, "-map_chapters"), std::to_string(inputs.size() - 1));
    EXPECT_EQ(Values(a, "-f")[inputs.size() - 1], "ffmetadata");
    EXPECT_EQ(Values(a, "-map"), audio ? Strings({"0:v", "1:a"}) : Strings({"0:v"}));
  }
}

TEST(ChapterMetadata, MillisecondsAndEscapedTitles) {
  const std::vector<CaptureChapter> chapters = {
      {0, 30.6, "intro crawl, star sky + planet"},
      {30.6, 45.0104, "a=b;c#d\\e"},
      {45.0104, 268.92, "two\nlines"},
  };
  EXPECT_EQ(ChapterMetadata(chapters),
            ";FFMETADATA1\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=30600\ntitle=intro crawl, star sky + planet\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=30600\nEND=45010\ntitle=a\\=b\\;c\\#d\\\\e\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=45010\nEND=268920\ntitle=two\\\nlines\n");
  EXPECT_EQ(ChapterMetadata({}), ";FFMETADATA1\n");
}

TEST(FfmpegArguments, MuxerFollowsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"show.mp4", "mp4"}, {"a/b.MKV", "matroska"},  {"x.Mov", "mov"}, {"show.avi", nullptr}, {"c.WebM", "webm"},
      {"c.gif", "gif"},    {"show", nullptr},        {"dir.mp4/show", nullptr}, {".mp4", "mp4"},
  };
  for (const auto& [file, muxer] : cases) {
    const VideoFormat* got = CaptureFormatFor(file);
    EXPECT_EQ(got ? std::string(got->Muxer) : "<none>", muxer ? std::string(muxer) : "<none>") << file;
    EXPECT_EQ(CaptureTraitsFor(file) != nullptr, muxer != nullptr) << file;
  }
  EXPECT_EQ(CaptureExtensionList(), ".mp4, .mkv, .mov, .webm or .gif");
}

// What ffmpeg lacks of a format is asked of ffmpeg itself, played here by a
// script that lists what it is given: every missing piece is named, and an
// ffmpeg that cannot say is reported as such.
TEST(FfmpegLists, EveryMissingPieceIsNamed) {
  const std::string dir = Scratch("lists");
  struct Case {
    const char* File;
    const char* Muxers;
    const char* Encoders;
    const char* Filters;
    const char* Missing;  // "" when all is there
  };
  const Case cases[] = {
      {"a.mp4", " E mp4  MP4", " V....D libx264  H.264\n A..... aac  AAC", "", ""},
      {"a.webm", " E webm  WebM\n E matroska  Matroska", " V....D libx264  H.264\n A..... aac  AAC", "",
       "it has no libvpx-vp9 encoder (VP9 video) and no libopus encoder (the sound)"},
      {"a.mkv", " E mp4  MP4", " V....D libx264  H.264\n A..... aac  AAC", "", "it has no matroska muxer"},
      {"a.gif", " E gif  GIF", " V..... gif  GIF", " ... palettegen  V->V  Find",
       "it has no paletteuse filter (the GIF's palette)"},
      {"a.gif", " E gif  GIF", " V..... gif  GIF", " ... palettegen  V->V\n ... paletteuse  VV->V", ""},
  };
  for (const Case& c : cases) {
    const std::string ffmpeg = dir + "/ffmpeg";
    std::ofstream(ffmpeg) << "#!/bin/sh\ncase \"$2\" in\n-muxers) printf '" << c.Muxers << "\\n';;\n"
                          << "-encoders) printf '" << c.Encoders << "\\n';;\n-filters) printf '" << c.Filters
                          << "\\n';;\nesac\n";
    fs::permissions(ffmpeg, fs::perms::owner_all);
    EXPECT_EQ(MissingFromFfmpeg(ffmpeg, FormatOf(c.File), 10000), c.Missing) << c.File;
  }
  std::ofstream(dir + "/ffmpeg") << "#!/bin/sh\nexit 3\n";
  EXPECT_EQ(MissingFromFfmpeg(dir + "/ffmpeg", FormatOf("a.mp4"), 10000), "ffmpeg -muxers failed (ffmpeg ended with code 3)");
  std::ofstream(dir + "/ffmpeg") << "#!/bin/sh\nexec sleep 600\n";
  EXPECT_EQ(MissingFromFfmpeg(dir + "/ffmpeg", FormatOf("a.mp4"), 300), "ffmpeg -muxers did not answer within 0.3 s");
}

TEST(FindProgram, FirstExecutableFileOnThePath) {
  const std::string dir = Scratch("find");
  fs::create_directories(dir + "/a/tool");                  // a folder of that name
  std::ofstream(dir + "/b/../b.txt");                        // (b itself does not exist)
  fs::create_directories(dir + "/c");
  std::ofstream(dir + "/c/tool") << "not executable";
  fs::create_directories(dir + "/d");
  std::ofstream(dir + "/d/tool") << "#!/bin/sh\n";
  fs::permissions(dir + "/d/tool", fs::perms::owner_all);
  const std::string path = dir + "/a:" + dir + "/b:" + dir + "/c:" + dir + "/d";
  EXPECT_EQ(FindProgram("tool", path.c_str()), dir + "/d/tool");
  EXPECT_EQ(FindProgram("tool", (dir + "/a:" + dir + "/c").c_str()), "");
  EXPECT_EQ(FindProgram("absent", path.c_str()), "");
  EXPECT_EQ(FindProgram(dir + "/d/tool", ""), dir + "/d/tool");
}

// ---------------------------------------------------------------------------
// Output checks
// ---------------------------------------------------------------------------

class CaptureSession : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::tmpfile();
    ConsoleInit(log_, false);
    SoundReset();
    AudioSelectOutput(AudioOutput::Schedule);
    ASSERT_TRUE(AudioInit());
    picture_.assign(kScreenPixels, 0);
  }
  void TearDown() override {
    AudioFree();
    AudioSelectOutput(AudioOutput::Device);
    std::fclose(log_);
  }
  // The soundtrack of the capture: a tone of `seconds` (0: none).
  void Soundtrack(double seconds, const std::string& dir) {
    if (seconds > 0) Sound.SoundStream = AudioStreamCreateFile(test::WriteToneMp3(dir + "/tone.mp3", 44100, 2, seconds));
  }
  // `frames` frames of the show, then the closing picture; the exit code.
  // err: what the user reads on stderr, the capture's lines and then the
  // failure the driver prints.
  int Capture(const CaptureSettings& s, int frames, std::string* err = nullptr) {
    if (const Status began = CaptureBegin(s); !began.ok()) {
      ADD_FAILURE() << began.Message;
      return -1;
    }
    CaptureUseSoundtrack(Sound.SoundStream ? AudioStreamOpenReader(Sound.SoundStream) : nullptr);
    ::testing::internal::CaptureStderr();
    bool ok = true;
    for (int k = 0; k < frames && ok; ++k) {
      std::fill(picture_.begin(), picture_.end(), Pixel(0x010203u * uint32_t(k)));
      ok = CaptureShowFrame(picture_.data());
    }
    if (ok) CaptureClosingPicture(picture_.data());
    const Status finished = CaptureFinish();
    std::string text = ::testing::internal::GetCapturedStderr();
    if (!finished.ok()) text += "quellbrand: " + finished.Message + "\n";
    if (err) *err = text;
    return finished.Code;
  }
  std::FILE* log_ = nullptr;
  std::vector<Pixel> picture_;
};

TEST_F(CaptureSession, RefusesBadOutputsUpFrontAndLeavesNothingBehind) {
  const std::string dir = Scratch("refuse");
  std::ofstream(dir + "/taken.mp4") << "keep";
  fs::create_directories(dir + "/folder.mp4");
  fs::create_directories(dir + "/dir.mp4.part");
  std::ofstream(dir + "/plain");
  fs::create_directories(dir + "/nopath");
  // An ffmpeg built without VP9 and Opus, as it answers -muxers and -encoders.
  fs::create_directories(dir + "/novp9");
  std::ofstream(dir + "/novp9/ffmpeg") << kFfmpegScript << "exit 1\n";
  fs::permissions(dir + "/novp9/ffmpeg", fs::perms::owner_all);
  struct Case {
    std::string File;
    bool Force;
    std::string Path;  // PATH while checking (empty: unchanged)
    std::string Message;
  };
  const std::vector<Case> cases = {
      {dir + "/show.avi", false, "", ".mp4, .mkv, .mov, .webm or .gif"},
      {dir + "/show.mp4", false, dir + "/nopath", "ffmpeg is not installed"},
      {dir + "/show.webm", false, dir + "/novp9",
       "cannot write WebM: it has no webm muxer and no libvpx-vp9 encoder (VP9 video) and no libopus encoder"},
      {dir + "/absent/show.mp4", false, "", "the folder " + dir + "/absent does not exist"},
      {dir + "/taken.mp4", false, "", "taken.mp4 exists (--force replaces it)"},
      {dir + "/plain/show.mp4", false, "", "the folder " + dir + "/plain is not a folder"},
      {dir + "/dir.mp4", false, "", "cannot write " + dir + "/dir.mp4.part: Is a directory"},
      {dir + "/folder.mp4", true, "", "folder.mp4 is a folder"},
      {"/sys/qb-capture.mp4", false, "", "cannot write /sys/qb-capture.mp4.part"},
  };
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const Case& c : cases) {
    if (!c.Path.empty()) setenv("PATH", c.Path.c_str(), 1);
    CaptureSettings s;
    s.File = c.File;
    s.Force = c.Force;
    const Status began = CaptureBegin(s);
    setenv("PATH", path.c_str(), 1);
    if (c.File.rfind("/sys/", 0) == 0 && !fs::exists("/sys")) continue;
    EXPECT_FALSE(began.ok()) << c.File;
    EXPECT_EQ(began.Code, kExitOutput) << c.File;
    EXPECT_NE(began.Message.find(c.Message), std::string::npos) << began.Message;
    EXPECT_TRUE(CaptureFinish().ok());  // nothing was begun, nothing to undo
  }
  EXPECT_FALSE(fs::exists(dir + "/show.mp4.part"));
  EXPECT_EQ(std::ifstream(dir + "/taken.mp4").rdbuf()->sgetc(), 'k');
}

// FILE.part is locked while a capture runs. One a dead capture left (no
// lock) is taken over, and deleted if this capture is given up; one a live
// capture holds (a lock taken here, as another process would hold it) is
// never taken over, not even with --force, and the refusal suggests no
// --force.
TEST_F(CaptureSession, APartFileIsTakenOverFromADeadCaptureButNeverFromALiveOne) {
  const std::string dir = Scratch("part");
  const std::string file = dir + "/show.mp4", part = file + ".part";
  struct Case {
    const char* Name;
    bool Live, FileExists, Force;
  };
  const Case cases[] = {
      {"dead", false, false, false},
      {"dead, the file there", false, true, true},
      {"live", true, false, true},
      {"live, the file there", true, true, false},
  };
  for (const Case& c : cases) {
    fs::remove(file);
    if (c.FileExists) std::ofstream(file) << "older";
    std::ofstream(part) << "left behind";
    const int held = ::open(part.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    if (c.Live) {
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    CaptureSettings s;
    s.File = file;
    s.Force = c.Force;
    const Status began = CaptureBegin(s);
    if (c.Live) {
      EXPECT_EQ(began.Code, kExitOutput) << c.Name;
      EXPECT_EQ(began.Message, part + " is being written by another capture that is still running; wait for it to "
                                      "end, or capture to another file")
          << c.Name;
      EXPECT_EQ(std::ifstream(part).rdbuf()->sgetc(), 'l') << c.Name;  // untouched
    } else {
      EXPECT_TRUE(began.ok()) << c.Name << ": " << began.Message;
      EXPECT_EQ(fs::file_size(part), 0u) << c.Name;  // what the dead capture wrote is gone
      CaptureAbandon();
      EXPECT_FALSE(fs::exists(part)) << c.Name;
    }
    EXPECT_TRUE(CaptureFinish().ok()) << c.Name;
    if (c.FileExists) {
      EXPECT_EQ(std::ifstream(file).rdbuf()->sgetc(), 'o') << c.Name;
    }
    ::close(held);
  }
}

TEST_F(CaptureSession, FramesAndSoundSpanTheSameTimeAndTheClosingPictureOneSecond) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string dir = Scratch("short");
  Soundtrack(3.0, dir);
  struct Case {
    int Fps, Scale, Frames;
    bool Sound;
    const char* Extension;
  };
  // At 500 frames per second the sound's end falls inside a packet ffmpeg
  // reads whole: it must see the sound end there, not wait on its pipe.
  for (const Case& c : {Case{10, 1, 7, true, ".mp4"}, Case{7, 2, 3, false, ".mkv"}, Case{500, 1, 20, true, ".mp4"}}) {
    CaptureSettings s;
    s.File = dir + "/short '" + std::to_string(c.Fps) + c.Extension;
    s.Fps = c.Fps;
    s.Scale = c.Scale;
    const uint32_t stream = Sound.SoundStream;
    if (!c.Sound) Sound.SoundStream = 0;
    std::string err;
    ASSERT_EQ(Capture(s, c.Frames, &err), 0) << err;
    Sound.SoundStream = stream;
    EXPECT_FALSE(fs::exists(s.File + ".part"));
    const int frames = c.Frames + c.Fps;  // the show's, then one second of the closing picture
    const std::string video = Probe(s.File, "v:0"), audio = Probe(s.File, "a:0");
    EXPECT_EQ(Field(video, "codec_name"), "h264");
    EXPECT_EQ(Field(video, "pix_fmt"), "yuv420p");
    EXPECT_EQ(Field(video, "width"), std::to_string(640 * c.Scale));
    EXPECT_EQ(Field(video, "r_frame_rate"), std::to_string(c.Fps) + "/1");
    // Matroska keeps no frame count; ffprobe counts them on request.
    const std::string counted = RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                            "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", s.File});
    EXPECT_EQ(std::stoi(counted), frames);
    if (c.Sound) {
      EXPECT_EQ(Field(audio, "codec_name"), "aac");
      EXPECT_EQ(Field(audio, "sample_rate"), "44100");
      // Both from the start, the sound as long as the pictures (to one AAC frame).
      EXPECT_EQ(std::stod(Field(video, "start_time")), 0.0);
      EXPECT_EQ(std::stod(Field(audio, "start_time")), 0.0);
      EXPECT_NEAR(std::stod(Field(video, "duration")), double(frames) / c.Fps, 1e-6);
      EXPECT_NEAR(std::stod(Field(audio, "duration")), double(frames) / c.Fps, 1024.0 / 44100);
      EXPECT_NE(err.find("with sound"), std::string::npos) << err;
    } else {
      EXPECT_EQ(audio, "");
      EXPECT_NE(err.find("the video will be silent"), std::string::npos) << err;
    }
    EXPECT_NE(err.find("wrote " + s.File + ": " + std::to_string(frames) + " frames"), std::string::npos) << err;
  }
}

TEST_F(CaptureSession, AFailingFfmpegIsReportedWithItsWordsAndThePartialFileDeleted) {
  const std::string dir = Scratch("failing");
  fs::create_directories(dir + "/bin");
  std::ofstream(dir + "/bin/ffmpeg") << kFfmpegScript << "echo 'Unknown encoder libx264' >&2\nexit 1\n";
  fs::permissions(dir + "/bin/ffmpeg", fs::perms::owner_all);
  std::ofstream(dir + "/show.mp4") << "keep";
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir + "/bin:" + path).c_str(), 1);
  Soundtrack(1.0, dir);
  CaptureSettings s;
  s.File = dir + "/show.mp4";
  s.Force = true;
  std::string err;
  const int code = Capture(s, 20, &err);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(code, kExitOutput);
  EXPECT_NE(err.find("Unknown encoder libx264"), std::string::npos) << err;
  EXPECT_NE(err.find("no video written (the partial " + s.File + ".part was deleted)"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(s.File + ".part"));
  EXPECT_EQ(std::ifstream(s.File).rdbuf()->sgetc(), 'k');  // the old file is untouched
}

// ffmpeg failing in each way it can, played by a small script in its place
// (its process id noted in a file): each ends the capture with the reason,
// status 1, the partial file deleted and no ffmpeg left running. The stalls
// are certain, not raced: the script never reads, and the pipes either hold
// everything written (two frames of video) or cannot (twenty frames; a
// second of sound in the audio pipe's 64 KiB).
TEST_F(CaptureSession, AnEncoderThatDiesOrStallsEndsTheCaptureWithinTheBound) {
  const std::string dir = Scratch("encoder");
  fs::create_directories(dir + "/bin");
  Soundtrack(3.0, dir);
  const uint32_t stream = Sound.SoundStream;
  struct Case {
    const char* Name;
    const char* Script;  // after: out=the output file; echo $$ >pid
    int Fps, Frames;
    bool Sound;
    int32_t TimeoutMs;
    const char* Message;
  };
  const Case cases[] = {
      {"killed mid-capture, its output begun", "head -c 3000000 <&3 >/dev/null; echo partial >\"$out\"; kill -KILL $$",
       10, 20, false, kEncoderTimeoutMs, "ffmpeg stopped reading the frames (ffmpeg was ended by signal 9, Killed)"},
      {"stops taking frames", "exec sleep 600", 10, 20, false, 300, "ffmpeg took no frames for 0.3 s and was stopped"},
      {"stops taking the sound", "exec sleep 600", 1, 1, true, 300, "ffmpeg took no sound for 0.3 s and was stopped"},
      {"never finishes the file", "exec sleep 600", 1, 1, false, 300,
       "ffmpeg did not finish the file within 0.3 s of the last frame and was stopped"},
  };
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const Case& c : cases) {
    std::ofstream(dir + "/bin/ffmpeg") << kFfmpegScript << "for a; do out=${a#file:}; done\necho $$ >'" << dir
                                       << "/pid'\n" << c.Script << "\n";
    fs::permissions(dir + "/bin/ffmpeg", fs::perms::owner_all);
    setenv("PATH", (dir + "/bin:" + path).c_str(), 1);
    CaptureSettings s;
    s.File = dir + "/show.mp4";
    s.Fps = c.Fps;
    s.EncoderTimeoutMs = c.TimeoutMs;
    Sound.SoundStream = c.Sound ? stream : 0;
    std::string err;
    const int code = Capture(s, c.Frames, &err);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(code, kExitOutput) << c.Name;
    const std::string last = err.substr(err.rfind("quellbrand: "));
    EXPECT_NE(last.find("quellbrand: " + s.File + ": " + c.Message), std::string::npos) << c.Name << "\n" << err;
    EXPECT_NE(last.find("no video written (the partial " + s.File + ".part was deleted)"), std::string::npos) << err;
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << "one line: " << last;
    EXPECT_FALSE(fs::exists(s.File + ".part")) << c.Name;
    EXPECT_FALSE(fs::exists(s.File)) << c.Name;
    pid_t pid = 0;
    std::ifstream(dir + "/pid") >> pid;
    ASSERT_GT(pid, 0) << c.Name;
    EXPECT_TRUE(kill(pid, 0) == -1 && errno == ESRCH) << c.Name << ": ffmpeg " << pid << " is still there";
  }
  Sound.SoundStream = stream;
}

// An encoder's word is checked against what it wrote: one that ends well
// having written nothing, or no video, fails the capture, and the older
// file --force would have replaced is kept.
TEST_F(CaptureSession, AnEncoderThatEndsWellWithoutAVideoFailsTheCapture) {
  const std::string dir = Scratch("untrue");
  fs::create_directories(dir + "/bin");
  struct Case {
    const char* Name;
    const char* Writes;  // into "$out" after reading every frame
    const char* Message;
    bool NeedsFfprobe;
  };
  const Case cases[] = {
      {"nothing", ":", "ffmpeg ended well but it wrote nothing", false},
      {"garbage", "echo garbage >\"$out\"",
       "ffmpeg ended well but the MP4 header is missing: what it wrote begins 67 61 72 62 61 67 65 0a", false},
      {"a header and no streams", "printf '\\0\\0\\0\\030ftypisom\\0\\0\\2\\0isomiso2' >\"$out\"",
       "ffmpeg ended well but ffprobe cannot read it", true},
  };
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const Case& c : cases) {
    if (c.NeedsFfprobe && !HaveFfmpeg()) continue;
    std::ofstream(dir + "/bin/ffmpeg") << kFfmpegScript << "for a; do out=${a#file:}; done\ncat <&3 >/dev/null\n"
                                       << c.Writes << "\nexit 0\n";
    fs::permissions(dir + "/bin/ffmpeg", fs::perms::owner_all);
    std::ofstream(dir + "/show.mp4") << "older";
    setenv("PATH", (dir + "/bin:" + path).c_str(), 1);
    CaptureSettings s;
    s.File = dir + "/show.mp4";
    s.Force = true;
    std::string err;
    const int code = Capture(s, 3, &err);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(code, kExitOutput) << c.Name << "\n" << err;
    EXPECT_NE(err.find("quellbrand: " + s.File + ": " + c.Message), std::string::npos) << c.Name << "\n" << err;
    EXPECT_NE(err.find("no video written (the partial " + s.File + ".part was deleted)"), std::string::npos) << err;
    EXPECT_EQ(err.find("wrote " + s.File), std::string::npos) << c.Name << "\n" << err;
    EXPECT_FALSE(fs::exists(s.File + ".part")) << c.Name;
    EXPECT_EQ(std::ifstream(s.File).rdbuf()->sgetc(), 'o') << c.Name;
  }
}

// A signal ignored when the program started (nohup, a background job) stays
// ignored through a capture, in this process and in ffmpeg: it neither ends
// the capture nor ffmpeg.
TEST_F(CaptureSession, ASignalIgnoredAtStartStaysIgnored) {
  const std::string dir = Scratch("ignored");
  fs::create_directories(dir + "/bin");
  const std::string ignoredList = dir + "/ignored";
  // ffmpeg's stand-in notes the signals it ignores, then takes every frame.
  std::ofstream(dir + "/bin/ffmpeg") << kFfmpegScript << "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status >'"
                                     << ignoredList << ".new'\nmv '" << ignoredList << ".new' '" << ignoredList
                                     << "'\nexec cat <&3 >/dev/null\n";
  fs::permissions(dir + "/bin/ffmpeg", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove(ignoredList);
    std::signal(signal, SIG_IGN);
    setenv("PATH", (dir + "/bin:" + path).c_str(), 1);
    CaptureSettings s;
    s.File = dir + "/show.mp4";
    ASSERT_TRUE(CaptureBegin(s).ok());
    CaptureUseSoundtrack(nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(CaptureShowFrame(picture_.data()));
    std::raise(signal);
    EXPECT_TRUE(CaptureShowFrame(picture_.data())) << "the capture took the ignored signal";
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    for (int i = 0; i < 3000 && !fs::exists(ignoredList); ++i) usleep(10000);  // ffmpeg's first steps, bounded
    CaptureAbandon();
    setenv("PATH", path.c_str(), 1);
    ::testing::internal::GetCapturedStderr();
    std::string mask;
    std::ifstream(ignoredList) >> mask;
    ASSERT_FALSE(mask.empty()) << "ffmpeg's stand-in never ran";
    EXPECT_TRUE(std::stoull(mask, nullptr, 16) >> (signal - 1) & 1) << "ffmpeg does not ignore it: " << mask;
    EXPECT_FALSE(fs::exists(s.File + ".part"));
    std::signal(signal, SIG_DFL);
  }
}

TEST_F(CaptureSession, AnInterruptionStopsTheShowAndDeletesThePartialFile) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string dir = Scratch("interrupted");
  Soundtrack(1.0, dir);
  CaptureSettings s;
  s.File = dir + "/show.mp4";
  const Status began = CaptureBegin(s);
  ASSERT_TRUE(began.ok()) << began.Message;
  CaptureUseSoundtrack(AudioStreamOpenReader(Sound.SoundStream));
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(CaptureShowFrame(picture_.data()));
  std::raise(SIGINT);  // Ctrl+C: caught, the process goes on
  EXPECT_FALSE(CaptureShowFrame(picture_.data()));
  const Status finished = CaptureFinish();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(finished.Code, kExitInterrupted);
  EXPECT_NE(finished.Message.find("interrupted; no video written"), std::string::npos) << finished.Message;
  EXPECT_FALSE(fs::exists(s.File + ".part"));
  EXPECT_FALSE(fs::exists(s.File));
}

// ---------------------------------------------------------------------------
// The soundtrack reader the capture feeds ffmpeg from
// ---------------------------------------------------------------------------

TEST_F(CaptureSession, TheReaderGivesTheSameBytesInAnyChunksThenZeros) {
  const std::string dir = Scratch("reader");
  Soundtrack(0.5, dir);
  ASSERT_NE(Sound.SoundStream, 0u);
  EXPECT_EQ(AudioStreamOpenReader(Sound.SoundStream + 1), nullptr);
  PcmReader* whole = AudioStreamOpenReader(Sound.SoundStream);
  PcmReader* pieces = AudioStreamOpenReader(Sound.SoundStream);
  ASSERT_TRUE(whole && pieces);
  constexpr size_t kBytes = 44100 * 4;  // a second: past the half second of music
  std::vector<uint8_t> a(kBytes), b(kBytes, 0xEE);
  const size_t music = PcmReaderRead(whole, a.data(), kBytes);
  size_t got = 0, pieceMusic = 0;
  for (size_t n = 1; got < kBytes; n = n * 3 + 4) {  // odd sizes, also across the end
    const size_t take = std::min(n * 4, kBytes - got);
    pieceMusic += PcmReaderRead(pieces, b.data() + got, take);
    got += take;
  }
  AudioFree();  // the readers hold their own copy of the file
  std::vector<uint8_t> more(4096, 0xEE);
  EXPECT_EQ(PcmReaderRead(whole, more.data(), more.size()), 0u);
  PcmReaderClose(whole);
  PcmReaderClose(pieces);
  EXPECT_EQ(a, b);
  EXPECT_EQ(pieceMusic, music);
  EXPECT_GT(music, kBytes * 4 / 10);  // half a second of music
  EXPECT_LT(music, kBytes * 6 / 10);
  EXPECT_TRUE(std::all_of(a.begin() + long(music), a.end(), [](uint8_t v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(more.begin(), more.end(), [](uint8_t v) { return v == 0; }));
  EXPECT_FALSE(std::all_of(a.begin(), a.begin() + long(music), [](uint8_t v) { return v == 0; }));
}

// ---------------------------------------------------------------------------
// Progress line, command line, screenshots
// ---------------------------------------------------------------------------

TEST(Progress, BarPercentageFramesSpeedAndTimeLeft) {
  struct Case {
    uint64_t Frames, Total;
    double Fps, Left;
    const char* Line;
  };
  const Case cases[] = {
      {0, 1800, 0, -1, "[..............................]   0%  0/1800     0 fps  --:-- left"},
      {630, 1800, 212.4, 65.2, "[##########....................]  35%  630/1800   212 fps  1:05 left"},
      {1798, 1800, 1234, 0.4, "[#############################.]  99%  1798/1800  1234 fps  0:00 left"},
      {2000, 1800, 60, 3725, "[##############################] 100%  2000/1800    60 fps  62:05 left"},
      {5, 0, 60, -1, "[..............................]   0%    60 fps  --:-- left"},
  };
  char line[160];
  for (const Case& c : cases) {
    FormatProgress(line, sizeof line, c.Frames, c.Total, c.Fps, c.Left);
    EXPECT_STREQ(line, c.Line);
  }
}

TEST(CaptureOptions, ParsedTogetherAndRefusedAlone) {
  struct Case {
    std::vector<const char*> Args;
    const char* Error;  // nullptr: accepted
  };
  const std::vector<Case> cases = {
      {{"--capture", "a.mp4", "--scale", "2", "--crf", "23", "--force", "--fps", "30"}, nullptr},
      {{"--capture", "a.avi"}, ".mp4, .mkv, .mov, .webm or .gif"},
      {{"--capture"}, "needs a video file name"},
      {{"--capture", "a.mp4", "--scale", "5"}, "--scale takes a whole number from 1 to 4"},
      {{"--capture", "a.mp4", "--scale", "1.5"}, "--scale takes"},
      {{"--capture", "a.mp4", "--crf", "52"}, "--crf takes"},
      {{"--capture", "a.webm", "--crf", "63"}, nullptr},  // libvpx's scale
      {{"--capture", "a.mkv", "--crf", "60"}, "to 51 (smallest) for .mkv"},
      {{"--capture", "a.gif", "--crf", "20"}, "a .gif has no quality setting"},
      {{"--capture", "a.gif", "--scale", "4", "--fps", "50"}, nullptr},
      {{"--scale", "2"}, "apply to --capture"},
      {{"--force"}, "apply to --capture"},
      {{"--capture", "a.mp4", "--shot", "10", "x.png"}, "does not combine"},
      {{"--capture", "a.mp4", "--bench"}, "does not combine"},
      {{"--capture", "a.mp4", "--window"}, "does not combine"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"quellbrand"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    RunOptions o;
    const Status parsed = ParseOptions(int(argv.size()), argv.data(), o);
    EXPECT_EQ(parsed.ok(), c.Error == nullptr) << c.Args[0] << " " << parsed.Message;
    if (c.Error) {
      EXPECT_EQ(parsed.Code, kExitUsage);
      EXPECT_NE(parsed.Message.find(c.Error), std::string::npos) << parsed.Message;
    }
  }
  const char* argv[] = {"quellbrand", "--capture", "a.mp4", "--scale", "2", "--crf", "23", "--force", "--fps", "30"};
  RunOptions o;
  ASSERT_TRUE(ParseOptions(10, argv, o).ok());
  EXPECT_TRUE(o.Scheduled());
  EXPECT_FALSE(o.UsesWindow());
  EXPECT_EQ(o.Capture.File, "a.mp4");
  EXPECT_EQ(o.Capture.Scale, 2);
  EXPECT_EQ(o.Capture.Crf, 23);
  EXPECT_EQ(o.Capture.Fps, 30);
  EXPECT_TRUE(o.Capture.Force);
  // A GIF has a rate of its own unless --fps says otherwise.
  const char* gif[] = {"quellbrand", "--capture", "a.gif"};
  ASSERT_TRUE(ParseOptions(3, gif, o).ok());
  EXPECT_EQ(o.Capture.Fps, kGifFps);
  EXPECT_EQ(o.Fps, kGifFps);
}

// F12 on a full disk: the reason named, and neither the picture cut short
// nor its .part left behind (the number's reservation is given back too).
TEST(Screenshots, AFullDiskLeavesNothingBehind) {
  const test::FullDisk disk = test::MakeFullDisk(Scratch("full") + "/disk", 8192);
  std::vector<Pixel> noise(kScreenPixels);
  std::mt19937 random(7);
  for (Pixel& p : noise) p = Pixel(random() & 0xFFFFFFu);  // beyond any compression
  uint32_t next = 1;
  char path[4096];
  Status s;
  {
    const test::FileSizeLimit limit(disk);
    s = WriteNumberedPng(noise.data(), disk.Dir.c_str(), next, path, sizeof path);
  }
  EXPECT_EQ(s.Code, kExitOutput) << disk.Why;
  EXPECT_EQ(s.Message, disk.Dir + "/quellbrand-0001.png: cannot write: " + disk.Cause) << disk.Why;
  EXPECT_TRUE(fs::is_empty(disk.Dir)) << disk.Why;
}

TEST(Screenshots, TakeTheFirstFreeNumberAndNeverReplaceAFile) {
  const std::string dir = Scratch("shots");
  std::ofstream(dir + "/quellbrand-0001.png") << "keep";
  std::ofstream(dir + "/quellbrand-0003.png") << "keep";
  std::vector<Pixel> picture(kScreenPixels, 0x00336699u);
  picture[641] = 0x00FF0000u;
  uint32_t next = 1;
  char path[4096];
  std::vector<std::string> written;
  for (int i = 0; i < 2; ++i) {
    const Status s = WriteNumberedPng(picture.data(), dir.c_str(), next, path, sizeof path);
    ASSERT_TRUE(s.ok()) << s.Message;
    written.push_back(path);
  }
  EXPECT_EQ(written, (std::vector<std::string>{dir + "/quellbrand-0002.png", dir + "/quellbrand-0004.png"}));
  EXPECT_EQ(next, 5u);
  for (const char* kept : {"/quellbrand-0001.png", "/quellbrand-0003.png"})
    EXPECT_EQ(std::ifstream(dir + kept).rdbuf()->sgetc(), 'k') << kept;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, written[0].c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 480u);
  EXPECT_EQ(rgb[0], 0x33);
  EXPECT_EQ(rgb[641 * 3], 0xFF);

  const Status absent = WriteNumberedPng(picture.data(), (dir + "/absent").c_str(), next, path, sizeof path);
  EXPECT_FALSE(absent.ok());
  EXPECT_NE(absent.Message.find("absent/quellbrand-0005.png"), std::string::npos) << absent.Message;
}

}  // namespace
}  // namespace qb
