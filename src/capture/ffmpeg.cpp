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

constexpr VideoFormat kFormats[] = {
    {"mp4", "mp4", "MP4", 4, "ftyp"},
    {"mov", "mov", "QuickTime", 4, "ftyp"},
    {"mkv", "matroska", "Matroska", 0, "\x1A\x45\xDF\xA3"},  // the EBML header's identifier
};
constexpr size_t kProbeTailBytes = 600;  // of ffprobe's messages, shown when it cannot read a video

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
    if (strcasecmp(ext.c_str(), f.Extension) == 0) return &f;
  return nullptr;
}

const char* CaptureMuxerFor(const std::string& file) {
  const VideoFormat* format = CaptureFormatFor(file);
  return format ? format->Muxer : nullptr;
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

std::vector<std::string> FfmpegArguments(const FfmpegJob& job) {
  std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error"};
  const std::string size = std::to_string(job.Width) + "x" + std::to_string(job.Height);
  a.insert(a.end(), {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size", size, "-framerate",
                     std::to_string(job.Fps), "-i", "pipe:" + std::to_string(kVideoPipeFd)});
  // Nothing to probe in the samples: their format is all given. Left at its
  // default, ffmpeg reads a second or more of them before it takes a second
  // frame, and a writer that keeps the samples close to the frames stalls.
  if (job.Audio)
    a.insert(a.end(), {"-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i",
                       "pipe:" + std::to_string(kAudioPipeFd)});
  if (job.Chapters)
    a.insert(a.end(), {"-f", "ffmetadata", "-i", "pipe:" + std::to_string(kChaptersPipeFd), "-map_chapters",
                       job.Audio ? "2" : "1"});
  a.insert(a.end(), {"-map", "0:v"});
  if (job.Audio) a.insert(a.end(), {"-map", "1:a"});
  // The pixels are sRGB: BT.709 primaries and transfer; the matrix is the
  // one the conversion used.
  a.insert(a.end(), {"-c:v", "libx264", "-preset", kX264Preset, "-crf", std::to_string(job.Crf), "-pix_fmt",
                     "yuv420p", "-colorspace", job.Matrix == YuvMatrix::Bt709 ? "bt709" : "smpte170m",
                     "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"});
  if (job.Audio) a.insert(a.end(), {"-c:a", "aac", "-b:a", kAacBitrate});
  // The index at the front: a browser or a video site can start playing
  // before the whole file has arrived.
  if (std::strcmp(job.Muxer, "mp4") == 0 || std::strcmp(job.Muxer, "mov") == 0)
    a.insert(a.end(), {"-movflags", "+faststart"});
  a.insert(a.end(), {"-f", job.Muxer, "-y", "file:" + job.Output});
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

// What ffprobe finds in the video, or why it finds nothing; empty when all is
// there or ffprobe is not installed.
std::string ProbeVideo(const std::string& path, bool audio, int32_t timeoutMs, const volatile sig_atomic_t& interrupted) {
  const std::string ffprobe = FindProgram("ffprobe", std::getenv("PATH"));
  if (ffprobe.empty()) return std::string();
  const UniqueFd out = OpenMessageFile("quellbrand-ffprobe");
  if (!out.Valid()) return "cannot run ffprobe on it: " + std::string(std::strerror(errno));
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  pid_t child = -1;
  const std::vector<std::string> args = {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                                         "file:" + path};
  if (const int error = SpawnProgram(ffprobe, args, {{out.Get(), STDOUT_FILENO}, {out.Get(), STDERR_FILENO}}, defaults, &child))
    return "cannot run " + Shown(ffprobe) + " on it: " + std::strerror(error);
  bool killed = false;
  const int status = WaitProgram(child, timeoutMs, interrupted, &killed);
  if (interrupted) return std::string();  // the capture ends as interrupted anyway
  if (killed) return "ffprobe did not finish reading it within " + std::to_string(timeoutMs / 1000) + " s";
  const std::string said = MessageTail(out.Get(), kProbeTailBytes);
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "ffprobe cannot read it (" + ProgramEnd("ffprobe", status) + ")" + (said.empty() ? "" : ": " + said);
  // One codec type per line: "video / audio", as the tail joins them.
  const std::string streams = " / " + said + " / ";
  if (streams.find(" / video / ") == std::string::npos) return "ffprobe finds no video stream in it";
  if (audio && streams.find(" / audio / ") == std::string::npos) return "ffprobe finds no sound stream in it";
  return std::string();
}

}  // namespace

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
