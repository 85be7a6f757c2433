// The video formats, ffmpeg's command line, where ffmpeg is, and the check
// of what it wrote. The programs are started with an argument vector (never
// through a shell), and a file goes as a "file:" URL so that no name,
// however it starts ("-", "pipe:", "http:"), is read as an option or a
// protocol.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/capture_local.h"

namespace qb {

namespace {

// x264's speed against size: "veryfast" keeps a whole-show capture well over
// twice real time on two shared cores at 640x480; crf sets the quality.
constexpr const char* kX264Preset = "veryfast";
constexpr const char* kAacBitrate = "192k";
// libvpx's speed against size: its realtime mode at speed 8 keeps a clip
// above real time on two shared cores at 640x480, where its "good" mode at
// its fastest speed (5) manages about a quarter of it; crf sets the
// quality, with the bitrate left free.
constexpr const char* kVp9Deadline = "realtime";
constexpr const char* kVp9Speed = "8";
constexpr const char* kOpusBitrate = "160k";
// A GIF's palette: all 256 colours for the picture (the show has no
// transparency to keep one for), counted over every frame of the clip. The
// ordered dither keeps still parts still from frame to frame, so that only
// the rectangle that changed is stored again.
constexpr const char* kPaletteFilter = "palettegen=max_colors=256:reserve_transparent=0:stats_mode=full";
constexpr const char* kPaletteUseFilter = "[0:v][1:v]paletteuse=dither=bayer:bayer_scale=3:diff_mode=rectangle";

constexpr const char* kEbmlMagic = "\x1A\x45\xDF\xA3";  // the EBML header's identifier

constexpr VideoFormat kFormats[] = {
    {{"mp4", kMaxCrf, kDefaultCrf, 0}, "mp4", "MP4", 4, "ftyp", VideoCodec::H264, "libx264", "aac", nullptr, true,
     false},
    {{"mkv", kMaxCrf, kDefaultCrf, 0}, "matroska", "Matroska", 0, kEbmlMagic, VideoCodec::H264, "libx264", "aac",
     nullptr, true, true},
    {{"mov", kMaxCrf, kDefaultCrf, 0}, "mov", "QuickTime", 4, "ftyp", VideoCodec::H264, "libx264", "aac", nullptr,
     true, false},
    {{"webm", kMaxCrfOfAnyFormat, kDefaultVp9Crf, 0}, "webm", "WebM", 0, kEbmlMagic, VideoCodec::Vp9, "libvpx-vp9",
     "libopus", nullptr, true, true},
    {{"gif", 0, 0, kGifFps}, "gif", "GIF", 0, "GIF89a", VideoCodec::Gif, "gif", nullptr, "palettegen paletteuse",
     false, false},
};
constexpr size_t kProbeTailBytes = 600;  // of ffprobe's messages, shown when it cannot read a video
constexpr size_t kListBytes = 1 << 20;   // of ffmpeg's lists of muxers, encoders and filters

// What the ffmpeg programs call the codecs, for messages.
const char* CodecName(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::H264: return "H.264 video";
    case VideoCodec::Vp9: return "VP9 video";
    case VideoCodec::Gif: return "GIF pictures";
  }
  return "";
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

const VideoFormat* CaptureFormatFor(const std::string& file) {
  const size_t dot = file.rfind('.');
  const size_t slash = file.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  const std::string ext = file.substr(dot + 1);
  for (const VideoFormat& f : kFormats)
    if (strcasecmp(ext.c_str(), f.Traits.Extension) == 0) return &f;
  return nullptr;
}

const CaptureFormatTraits* CaptureTraitsFor(const std::string& file) {
  const VideoFormat* format = CaptureFormatFor(file);
  return format ? &format->Traits : nullptr;
}

std::string CaptureExtensionList() {
  std::string list;
  const size_t n = std::size(kFormats);
  for (size_t i = 0; i < n; ++i) list += std::string(i == 0 ? "." : i + 1 < n ? ", ." : " or .") + kFormats[i].Traits.Extension;
  return list;
}

std::string ChapterMetadata(const std::vector<CaptureChapter>& chapters) {
  auto escaped = [](const std::string& text) {
    std::string out;
    for (const char c : text) {
      if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') out += '\\';
      out += c;
    }
    return out;
  };
  auto ms = [](double seconds) { return std::to_string(std::llround(seconds * 1000)); };
  std::string text = ";FFMETADATA1\n";
  for (const CaptureChapter& c : chapters)
    text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + ms(c.Start) + "\nEND=" + ms(c.End) + "\ntitle=" + escaped(c.Title) +
            "\n";
  return text;
}

namespace {

using Arguments = std::vector<std::string>;

void Add(Arguments& a, std::initializer_list<std::string> more) { a.insert(a.end(), more); }

// The pixels are sRGB: BT.709 primaries and transfer; the matrix is the one
// the conversion used.
void AddColourTags(Arguments& a, YuvMatrix matrix) {
  Add(a, {"-pix_fmt", "yuv420p", "-colorspace", matrix == YuvMatrix::Bt709 ? "bt709" : "smpte170m",
          "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"});
}

// The one place a side-by-side picture's layout becomes the file's stereo
// metadata. Matroska and WebM carry it as StereoMode, for either order of
// the eyes. MP4 and QuickTime have none ffmpeg can write from a raw picture
// (its st3d box needs stereo side data on the input stream), so there the
// H.264 picture itself says it: x264's frame-packing SEI, side by side,
// which has no form for the right eye first.
void AddStereo(Arguments& a, const FfmpegJob& job) {
  if (job.Stereo == CaptureStereo::None) return;
  if (job.Format->StereoMode)
    Add(a, {"-metadata:s:v:0", job.Stereo == CaptureStereo::LeftRight ? "stereo_mode=left_right" : "stereo_mode=right_left"});
  if (job.Format->Codec == VideoCodec::H264 && job.Stereo == CaptureStereo::LeftRight)
    Add(a, {"-x264-params", "frame-packing=3"});
}

}  // namespace

std::vector<std::string> FfmpegArguments(const FfmpegJob& job) {
  Arguments a = {"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error"};
  const VideoFormat& format = *job.Format;
  const bool gif = format.Codec == VideoCodec::Gif;
  const std::string size = std::to_string(job.Width) + "x" + std::to_string(job.Height);
  Add(a, {"-f", "rawvideo", "-pix_fmt", gif ? "rgb24" : "yuv420p", "-video_size", size, "-framerate",
          std::to_string(job.Fps), "-i", "pipe:" + std::to_string(kVideoPipeFd)});
  if (job.Pass == FfmpegPass::Palette) {
    // One frame of kPaletteBytes to standard output once every frame is in.
    Add(a, {"-vf", kPaletteFilter, "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"});
    return a;
  }
  if (job.Pass == FfmpegPass::Pictures) {
    const std::string side = std::to_string(kPaletteSide) + "x" + std::to_string(kPaletteSide);
    Add(a, {"-f", "rawvideo", "-pix_fmt", "rgba", "-video_size", side, "-i", "pipe:" + std::to_string(kPalettePipeFd),
            "-lavfi", kPaletteUseFilter, "-c:v", format.VideoEncoder, "-f", format.Muxer, "-y", "file:" + job.Output});
    return a;
  }
  // Nothing to probe in the samples: their format is all given. Left at its
  // default, ffmpeg reads a second or more of them before it takes a second
  // frame, and a writer that keeps the samples close to the frames stalls.
  if (job.Audio)
    Add(a, {"-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i",
            "pipe:" + std::to_string(kAudioPipeFd)});
  if (job.Chapters)
    Add(a, {"-f", "ffmetadata", "-i", "pipe:" + std::to_string(kChaptersPipeFd), "-map_chapters",
            job.Audio ? "2" : "1"});
  Add(a, {"-map", "0:v"});
  if (job.Audio) Add(a, {"-map", "1:a"});
  const std::string crf = std::to_string(job.Crf);
  if (format.Codec == VideoCodec::Vp9) {
    // Constant quality: the bitrate is whatever the quality takes.
    Add(a, {"-c:v", format.VideoEncoder, "-crf", crf, "-b:v", "0", "-deadline", kVp9Deadline, "-cpu-used", kVp9Speed,
            "-row-mt", "1"});
  } else {
    Add(a, {"-c:v", format.VideoEncoder, "-preset", kX264Preset, "-crf", crf});
  }
  AddColourTags(a, job.Matrix);
  AddStereo(a, job);
  if (job.Audio)
    Add(a, {"-c:a", format.AudioEncoder, "-b:a", format.Codec == VideoCodec::Vp9 ? kOpusBitrate : kAacBitrate});
  // The index at the front: a browser or a video site can start playing
  // before the whole file has arrived.
  if (std::strcmp(format.Muxer, "mp4") == 0 || std::strcmp(format.Muxer, "mov") == 0)
    Add(a, {"-movflags", "+faststart"});
  Add(a, {"-f", format.Muxer, "-y", "file:" + job.Output});
  return a;
}

std::string FindProgram(const std::string& name, const char* path) {
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const std::string list = path ? path : "/bin:/usr/bin";  // execvp's default
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string dir = end > start ? list.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::string();
}

namespace {

// The first bytes of a file as hexadecimal, for a message about them.
std::string FirstBytes(const uint8_t* bytes, size_t n) {
  std::string text;
  char hex[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", bytes[i]);
    text += hex;
  }
  return text;
}

// "60 s", "0.3 s".
std::string SecondsText(int32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
  return text;
}

// The signals a program run to its end starts with at their default action.
sigset_t ChildDefaults() {
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  return defaults;
}

// Whether one of ffmpeg's lists (-muxers, -encoders, -filters) names
// `name`: every line is a column of flags, then the name (or names, joined
// by commas), then what it is.
bool Lists(const std::string& list, std::string_view name) {
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    const std::string_view line(list.data() + start, end - start);
    start = end + 1;
    const size_t flags = line.find_first_not_of(' ');
    const size_t gap = flags == std::string_view::npos ? flags : line.find(' ', flags);
    const size_t first = gap == std::string_view::npos ? gap : line.find_first_not_of(' ', gap);
    if (first == std::string_view::npos) continue;
    std::string_view names = line.substr(first, line.find(' ', first) - first);
    while (!names.empty()) {
      const size_t comma = names.find(',');
      if (names.substr(0, comma) == name) return true;
      names.remove_prefix(comma == std::string_view::npos ? names.size() : comma + 1);
    }
  }
  return false;
}

// What ffprobe finds in the video, or why it finds nothing; empty when all is
// there or ffprobe is not installed.
std::string ProbeVideo(const std::string& path, bool audio, int32_t timeoutMs, const volatile sig_atomic_t& interrupted) {
  const std::string ffprobe = FindProgram("ffprobe", std::getenv("PATH"));
  if (ffprobe.empty()) return std::string();
  const UniqueFd out = OpenMessageFile("quellbrand-ffprobe");
  if (!out.Valid()) return "cannot run ffprobe on it: " + std::string(std::strerror(errno));
  pid_t child = -1;
  const std::vector<std::string> args = {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "default=nw=1",
                                         "file:" + path};
  if (const int error =
          SpawnProgram(ffprobe, args, {{out.Get(), STDOUT_FILENO}, {out.Get(), STDERR_FILENO}}, ChildDefaults(), &child))
    return "cannot run " + Shown(ffprobe) + " on it: " + std::strerror(error);
  bool killed = false;
  const int status = WaitProgram(child, timeoutMs, interrupted, &killed);
  if (interrupted) return std::string();  // the capture ends as interrupted anyway
  if (killed) return "ffprobe did not finish reading it within " + SecondsText(timeoutMs);
  const std::string said = MessageTail(out.Get(), kProbeTailBytes);
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "ffprobe cannot read it (" + ProgramEnd("ffprobe", status) + ")" + (said.empty() ? "" : ": " + said);
  // One codec type per line, "codec_type=video / codec_type=audio" as the
  // tail joins them. (Not as csv: there a stream with stereo side data
  // adds a blank line, and its type ends in a comma.)
  const std::string streams = " / " + said + " / ";
  if (streams.find(" / codec_type=video / ") == std::string::npos) return "ffprobe finds no video stream in it";
  if (audio && streams.find(" / codec_type=audio / ") == std::string::npos)
    return "ffprobe finds no sound stream in it";
  return std::string();
}

}  // namespace

std::string MissingFromFfmpeg(const std::string& ffmpeg, const VideoFormat& format, int32_t timeoutMs) {
  struct Query {
    const char* Option;
    std::vector<std::pair<std::string, std::string>> Wanted;  // a name, and what it is for
    UniqueFd Out;
    pid_t Child = -1;
  };
  std::vector<Query> queries;
  queries.push_back({"-muxers", {{format.Muxer, std::string(format.Muxer) + " muxer"}}, {}, -1});
  Query encoders{"-encoders", {{format.VideoEncoder, std::string(format.VideoEncoder) + " encoder (" + CodecName(format.Codec) + ")"}}, {}, -1};
  if (format.AudioEncoder)
    encoders.Wanted.push_back({format.AudioEncoder, std::string(format.AudioEncoder) + " encoder (the sound)"});
  queries.push_back(std::move(encoders));
  if (format.Filters) {
    Query filters{"-filters", {}, {}, -1};
    const std::string names = format.Filters;
    for (size_t at = 0; at < names.size();) {
      const size_t end = std::min(names.find(' ', at), names.size());
      filters.Wanted.push_back({names.substr(at, end - at), names.substr(at, end - at) + " filter (the GIF's palette)"});
      at = end + 1;
    }
    queries.push_back(std::move(filters));
  }
  // All asked at once: each answer takes ffmpeg's start-up, a good part of
  // a second on a busy machine.
  std::string failed, missing;
  for (Query& q : queries) {
    q.Out = OpenMessageFile("quellbrand-ffmpeg-list");
    const int error = !q.Out.Valid() ? errno
                      : SpawnProgram(ffmpeg, {"ffmpeg", "-hide_banner", q.Option}, {{q.Out.Get(), STDOUT_FILENO}},
                                     ChildDefaults(), &q.Child);
    if (error) {
      failed = "cannot ask " + Shown(ffmpeg) + " what it has: " + std::strerror(error);
      break;
    }
  }
  const volatile sig_atomic_t never = 0;
  for (Query& q : queries) {
    if (q.Child < 0) continue;
    bool killed = !failed.empty();  // nothing more is asked: ended at once
    if (killed) KillProgram(q.Child);
    const int status = WaitProgram(q.Child, timeoutMs, never, &killed);
    if (!failed.empty()) continue;
    if (killed) {
      failed = "ffmpeg " + std::string(q.Option) + " did not answer within " + SecondsText(timeoutMs);
    } else if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failed = "ffmpeg " + std::string(q.Option) + " failed (" + ProgramEnd("ffmpeg", status) + ")";
    } else {
      const std::string list = ReadMessageFile(q.Out.Get(), kListBytes);
      for (const auto& [name, what] : q.Wanted)
        if (!Lists(list, name)) missing += (missing.empty() ? "it has no " : " and no ") + what;
    }
  }
  return failed.empty() ? missing : failed;
}

std::string CheckVideo(const std::string& path, const VideoFormat& format, bool audio, int32_t timeoutMs,
                       const volatile sig_atomic_t& interrupted) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) return "what it wrote cannot be read: " + std::string(std::strerror(errno));
  if (st.st_size == 0) return "it wrote nothing";
  uint8_t head[16] = {};
  const ssize_t got = ::pread(fd.Get(), head, sizeof head, 0);
  const size_t n = got > 0 ? size_t(got) : 0;
  if (n < format.MagicAt + format.Magic.size() ||
      std::memcmp(head + format.MagicAt, format.Magic.data(), format.Magic.size()) != 0)
    return std::string("the ") + format.Name + " header is missing: what it wrote begins " + FirstBytes(head, n);
  const std::string probed = ProbeVideo(path, audio, timeoutMs, interrupted);
  return probed.empty() ? probed : probed + " (" + std::to_string(st.st_size) + " bytes)";
}

}  // namespace qb
