// The command line. No argument keeps the show exactly as it was: fullscreen,
// with sound, waiting for a key.
#include <charconv>
#include <cstring>
#include <string_view>

#include "driver/driver.h"

namespace qb {

namespace {

bool ParseInt(std::string_view text, int32_t low, int32_t high, int32_t& out) {
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

constexpr int32_t kMaxTick = 0x7FFFFFFF;
constexpr int32_t kMaxWindowScale = 16;

}  // namespace

const char* UsageText() {
  return "usage: quellbrand [options]\n"
         "\n"
         "Plays the show fullscreen with sound; any key starts it, Escape ends it,\n"
         "F12 saves the picture as quellbrand-NNNN.png, Alt+Enter toggles fullscreen.\n"
         "\n"
         "  --data DIR          the data folder (default: data under the working directory)\n"
         "  --window[=SCALE]    play in a window, SCALE times 640x480 (default: the largest that fits)\n"
         "  --bits 32|24|16|15  start the display's mode order at this depth (15: 5-5-5)\n"
         "\n"
         "Rendering without a display or sound, on a fixed frame schedule (frame k shows k/FPS s):\n"
         "  --fps N             frames per second of the schedule (default 60; 100 gives every tick)\n"
         "  --shot TICK FILE    write the picture at exactly TICK as a 640x480 PNG (repeatable;\n"
         "                      past tick 26791 the closing picture)\n"
         "  --hash TICKS        print a hash of the picture at each tick of a comma-separated list\n"
         "  --frames DIR        write every frame of the show to DIR/000000.png, ...\n"
         "  --bench             render the whole show and print timings per part of the timeline\n"
         "                      (with --window: presented in a window)\n"
         "  --capture FILE      write the show as a video, H.264 and AAC (.mp4, .mkv or .mov), ending\n"
         "                      with the closing picture held for one second; needs ffmpeg\n"
         "  --scale N           with --capture: N times 640x480, nearest neighbour (1 to 4, default 1)\n"
         "  --crf N             with --capture: x264 quality, 0 best to 51 smallest (default 18)\n"
         "  --force             with --capture: replace FILE if it exists\n"
         "\n"
         "  --help              this text\n"
         "  --version           the version\n"
         "\n"
         "Exit codes: 0 done (also when the display cannot be opened: \"error\" is written),\n"
         "2 a data file is missing, 100 a data file is too short, 156 a seek failed,\n"
         "203 out of memory, 65 a data file breaks its format's limits,\n"
         "64 bad command line, 1 an output file could not be written (for --capture also:\n"
         "ffmpeg missing or failing), 130 a capture was interrupted (its partial file deleted).\n";
}

bool ParseOptions(int argc, const char* const* argv, RunOptions& o, std::string& error) {
  o = RunOptions{};
  bool captureTuned = false;  // --scale, --crf or --force given
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        error = std::string(a) + " needs " + what;
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      o.Help = true;
    } else if (a == "--version") {
      o.Version = true;
    } else if (a == "--data") {
      const char* v = value("a folder");
      if (!v) return false;
      o.DataDir = v;
    } else if (a == "--window") {
      o.Windowed = true;
    } else if (a.substr(0, 9) == "--window=") {
      o.Windowed = true;
      if (!ParseInt(a.substr(9), 1, kMaxWindowScale, o.WindowScale)) {
        error = "--window=SCALE takes a whole number from 1 to 16";
        return false;
      }
    } else if (a == "--bits") {
      const char* v = value("32, 24, 16 or 15");
      if (!v) return false;
      const std::string_view b = v;
      if (b == "32" || b == "24" || b == "16") {
        o.FirstBits = int32_t(std::strtol(v, nullptr, 10));
      } else if (b == "15") {
        o.FirstBits = 16;
        o.Force555 = true;
      } else {
        error = "--bits takes 32, 24, 16 or 15";
        return false;
      }
    } else if (a == "--fps") {
      const char* v = value("a number of frames per second");
      if (!v) return false;
      if (!ParseInt(v, 1, kMaxFps, o.Fps)) {
        error = "--fps takes a whole number from 1 to 1000";
        return false;
      }
      o.FpsGiven = true;
    } else if (a == "--shot") {
      const char* tick = value("a tick and a file name");
      if (!tick) return false;
      const char* file = value("a file name after the tick");
      if (!file) return false;
      Shot s;
      if (!ParseInt(tick, 0, kMaxTick, s.Tick)) {
        error = std::string("--shot: not a tick: ") + tick;
        return false;
      }
      s.File = file;
      if (s.File.empty()) {
        error = "--shot: empty file name";
        return false;
      }
      o.Shots.push_back(s);
    } else if (a == "--hash") {
      const char* v = value("a comma-separated list of ticks");
      if (!v) return false;
      std::string_view list = v;
      while (true) {
        const size_t comma = list.find(',');
        Shot s;
        if (!ParseInt(list.substr(0, comma), 0, kMaxTick, s.Tick)) {
          error = std::string("--hash: not a list of ticks: ") + v;
          return false;
        }
        o.Shots.push_back(s);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
      }
    } else if (a == "--frames") {
      const char* v = value("a folder");
      if (!v) return false;
      o.FramesDir = v;
      if (o.FramesDir.empty()) {
        error = "--frames: empty folder name";
        return false;
      }
    } else if (a == "--bench") {
      o.Bench = true;
    } else if (a == "--capture") {
      const char* v = value("a video file name");
      if (!v) return false;
      o.Capture.File = v;
      if (!CaptureMuxerFor(o.Capture.File)) {
        error = std::string("--capture writes .mp4, .mkv or .mov files, not: ") + v;
        return false;
      }
    } else if (a == "--scale") {
      const char* v = value("a whole number");
      if (!v) return false;
      if (!ParseInt(v, 1, kMaxCaptureScale, o.Capture.Scale)) {
        error = "--scale takes a whole number from 1 to 4";
        return false;
      }
      captureTuned = true;
    } else if (a == "--crf") {
      const char* v = value("a quality from 0 to 51");
      if (!v) return false;
      if (!ParseInt(v, 0, kMaxCrf, o.Capture.Crf)) {
        error = "--crf takes a whole number from 0 (best) to 51 (smallest)";
        return false;
      }
      captureTuned = true;
    } else if (a == "--force") {
      o.Capture.Force = true;
      captureTuned = true;
    } else {
      error = std::string("unknown option: ") + std::string(a);
      return false;
    }
  }
  const bool capture = !o.Capture.File.empty();
  if (captureTuned && !capture) {
    error = "--scale, --crf and --force apply to --capture";
    return false;
  }
  if (capture && (o.Bench || o.Windowed || !o.Shots.empty() || !o.FramesDir.empty())) {
    error = "--capture renders the show on its own; it does not combine with --shot, --hash, --frames, --bench "
            "or --window";
    return false;
  }
  o.Capture.Fps = o.Fps;
  if (o.FpsGiven && !o.Scheduled()) {
    error = "--fps applies to --shot, --hash, --frames, --bench and --capture";
    return false;
  }
  if (o.Windowed && o.Scheduled() && !o.Bench) {
    error = "--window applies to playing and to --bench; --shot, --hash and --frames need no window";
    return false;
  }
  return true;
}

}  // namespace qb
