// ffmpeg's command line and where ffmpeg is. The program is started with an
// argument vector (never through a shell), and the output goes as a "file:"
// URL so that no name, however it starts ("-", "pipe:", "http:"), is read
// as an option or a protocol.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "capture/capture_local.h"

namespace qb {

namespace {

// x264's speed against size: "veryfast" keeps a whole-show capture well over
// twice real time on two shared cores at 640x480; crf sets the quality.
constexpr const char* kX264Preset = "veryfast";
constexpr const char* kAacBitrate = "192k";

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

const char* CaptureMuxerFor(const std::string& file) {
  const size_t dot = file.rfind('.');
  const size_t slash = file.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  const std::string ext = file.substr(dot + 1);
  if (strcasecmp(ext.c_str(), "mp4") == 0) return "mp4";
  if (strcasecmp(ext.c_str(), "mov") == 0) return "mov";
  if (strcasecmp(ext.c_str(), "mkv") == 0) return "matroska";
  return nullptr;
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

}  // namespace qb
