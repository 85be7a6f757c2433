// The command line. No argument keeps the show exactly as it was: fullscreen,
// with sound, waiting for a key.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "driver/timeline.h"
#include "sound/sound.h"

namespace qb {

namespace {

// Reads the whole text as one decimal int32 in [low, high]. Trailing characters fail the end
// check, so "12x" is rejected, and from_chars takes no leading '+' or space. On any failure out is
// left as it was.
bool ParseInt(std::string_view text, int32_t low, int32_t high, int32_t& out) {
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

// The largest int32: the top tick --shot and --hash accept, and the bound ParseTime puts on
// minutes and seconds.
constexpr int32_t kMaxTick = 0x7FFFFFFF;
constexpr int32_t kMaxWindowScale = 16;
constexpr uint64_t kSecondsPerMinute = 60;
constexpr int kMaxFractionDigits = 6;

// A whole number of at most 18 digits.
bool ParseDigits(std::string_view text, uint64_t& out) {
  // The 18-digit cap keeps v * 10 + digit within uint64, since 10^18 is below 2^64. Empty text and
  // any sign or non-digit fail.
  if (text.empty() || text.size() > 18) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  out = v;
  return true;
}

// "S", "S.fff", "M:SS" or "M:SS.fff" as a music position, rounded down to
// the sample.
bool ParseTime(std::string_view text, uint64_t& position) {
  // Trace "1:01.5": minutes is 1, the text after the colon is "01.5", and the part before its dot
  // has exactly two digits. Then seconds is 1, fraction is 5 and scale is 10, giving
  // SecondsPosition(61, 5, 10). "1:1" fails the two-digit rule, and with a colon the seconds must
  // stay below 60.
  uint64_t minutes = 0;
  const size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    if (!ParseDigits(text.substr(0, colon), minutes)) return false;
    text.remove_prefix(colon + 1);
    const size_t whole = text.find('.');
    // With no dot, substr(0, npos) is the whole rest, so "1:05" checks "05".
    if (text.substr(0, whole).size() != 2) return false;  // m:ss
  }
  const size_t dot = text.find('.');
  uint64_t seconds = 0, fraction = 0;
  // A dot with nothing after it ("5.") leaves fractionText empty, which ParseDigits rejects.
  const std::string_view fractionText = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (!ParseDigits(text.substr(0, dot), seconds)) return false;
  if (dot != std::string_view::npos && (fractionText.size() > kMaxFractionDigits || !ParseDigits(fractionText, fraction)))
    return false;
  if (colon != std::string_view::npos && seconds >= kSecondsPerMinute) return false;
  // Keeps minutes * 60 + seconds near 2^32 at most, far from uint64 overflow.
  if (minutes > kMaxTick / kSecondsPerMinute || seconds > kMaxTick) return false;
  uint64_t scale = 1;
  // scale is 10 to the number of typed digits, so leading zeros count: ".050" gives fraction 50
  // over 1000, which is 0.05 s.
  for (size_t i = 0; i < fractionText.size(); ++i) scale *= 10;
  position = SecondsPosition(minutes * kSecondsPerMinute + seconds, fraction, scale);
  return true;
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The options: each a name, the number of values after it, and what it does
// with them. An option whose name ends in '=' takes its value in the same
// argument (--window=3).
// ---------------------------------------------------------------------------

struct Parsing {
  // Options is a reference: every action writes straight into the caller's RunOptions, and the
  // flags below exist only while parsing, for CheckCombination.
  explicit Parsing(RunOptions& options) : Options(options) {}
  RunOptions& Options;
  bool CaptureTuned = false;  // --scale, --crf or --force given
  bool ScalingGiven = false;
  bool CrfGiven = false;
  // Counted in ParseOptions for every option except --data, --check-data, --help and --version.
  int OtherThanData = 0;  // options given besides --data and --check-data
  // StartText stays "0" when --start is not given, so CheckUntil's messages still name a start.
  std::string StartText = "0", UntilText;  // as typed, for messages
};

using OptionAction = Status (*)(Parsing& p, const char* const* values);

// The most values any row takes (--shot's tick and file); Needs is sized by it.
constexpr int kMaxOptionValues = 2;

// Where --help lists an option.
enum class HelpSection : uint8_t { Playing, Rendering, Program };

constexpr int kMaxHelpNumbers = 3;

struct OptionRow {
  const char* Name;
  const char* Alias;  // another spelling, or nullptr
  // For a row whose name ends in '=', the value comes inline and Values does not advance the
  // argument index.
  int Values;         // arguments taken after the name
  // For "--x needs ...": what the values are when the first is missing, and
  // what is missing when only the first is there.
  const char* Needs[kMaxOptionValues];
  OptionAction Act;
  // The kind of run the option makes: Render or RenderShown for the modes
  // that render the show; Play for the rest, which leave the kind to them.
  RunKind Kind;
  HelpSection Section;
  // A row without Shown must have no Help and share the Section of the row before;
  // RowsAreWellFormed enforces this.
  const char* Shown;  // as --help lists it; nullptr: listed with the row before
  // What --help says, a line to each '\n'; each "{}" is the next of Numbers.
  const char* Help;
  int32_t Numbers[kMaxHelpNumbers];
};

// Every command-line error ends the program with kExitUsage and this message.
Status Usage(std::string message) { return Status{kExitUsage, std::move(message)}; }

Status Help(Parsing& p, const char* const*) {
  p.Options.Help = true;
  return Status{};
}

Status Version(Parsing& p, const char* const*) {
  p.Options.Version = true;
  return Status{};
}

Status Data(Parsing& p, const char* const* v) {
  // An empty argument ("") is rejected, so DataDir is never set to an empty folder name.
  if (*v[0] == 0) return Usage("--data: empty folder name");
  p.Options.DataDir = v[0];
  return Status{};
}

Status CheckDataOption(Parsing& p, const char* const*) {
  p.Options.CheckData = true;
  return Status{};
}

Status Window(Parsing& p, const char* const*) {
  p.Options.Windowed = true;
  p.Options.WindowScale = 0;  // after --window=SCALE too: the last one counts
  return Status{};
}

// Any --window=SCALE turns windowing on; the scale must be 1 to 16.
Status WindowScale(Parsing& p, const char* const* v) {
  p.Options.Windowed = true;
  if (!ParseInt(v[0], 1, kMaxWindowScale, p.Options.WindowScale))
    return Usage("--window=SCALE takes a whole number from 1 to " + std::to_string(kMaxWindowScale));
  return Status{};
}

// strtol runs only on one of the four accepted strings. For example, "15" sets Force555 and asks
// for 16 bits first.
Status Bits(Parsing& p, const char* const* v) {
  const std::string_view b = v[0];
  if (b != "32" && b != "24" && b != "16" && b != "15") return Usage("--bits takes 32, 24, 16 or 15");
  // The last --bits counts whole: a 15 before it leaves no 5-5-5 behind.
  p.Options.Force555 = b == "15";
  p.Options.FirstBits = p.Options.Force555 ? 16 : int32_t(std::strtol(v[0], nullptr, 10));
  return Status{};
}

Status Fps(Parsing& p, const char* const* v) {
  if (!ParseInt(v[0], 1, kMaxFps, p.Options.Fps))
    return Usage("--fps takes a whole number from 1 to " + std::to_string(kMaxFps));
  p.Options.FpsGiven = true;
  return Status{};
}

// Takes two values: the tick in v[0] and the PNG file in v[1].
Status ShotOption(Parsing& p, const char* const* v) {
  Shot s;
  if (!ParseInt(v[0], 0, kMaxTick, s.Tick)) return Usage("--shot: not a tick: " + Shown(v[0]));
  if (*v[1] == 0) return Usage("--shot: empty file name");
  s.File = v[1];
  p.Options.Shots.push_back(s);
  return Status{};
}

// Splits on commas into one Shot per tick, each with an empty File, which marks it as hashed
// rather than written. "10,,20" or a trailing comma leaves an empty piece, which ParseInt rejects.
Status Hash(Parsing& p, const char* const* v) {
  std::string_view list = v[0];
  while (true) {
    const size_t comma = list.find(',');
    Shot s;
    if (!ParseInt(list.substr(0, comma), 0, kMaxTick, s.Tick))
      return Usage("--hash: not a list of ticks: " + Shown(v[0]));
    p.Options.Shots.push_back(s);
    if (comma == std::string_view::npos) return Status{};
    list.remove_prefix(comma + 1);
  }
}

Status Frames(Parsing& p, const char* const* v) {
  if (*v[0] == 0) return Usage("--frames: empty folder name");
  p.Options.FramesDir = v[0];
  return Status{};
}

Status Bench(Parsing& p, const char* const*) {
  p.Options.Bench = true;
  return Status{};
}

// The extension decides the format; an unknown one fails here, so later checks can assume
// CaptureTraitsFor finds a format.
Status CaptureFile(Parsing& p, const char* const* v) {
  p.Options.Capture.File = v[0];
  if (!CaptureTraitsFor(p.Options.Capture.File))
    return Usage("--capture writes " + CaptureExtensionList() + " files, not: " + Shown(v[0]));
  return Status{};
}

Status Scale(Parsing& p, const char* const* v) {
  if (!ParseInt(v[0], 1, kMaxCaptureScale, p.Options.Capture.Scale))
    return Usage("--scale takes a whole number from 1 to " + std::to_string(kMaxCaptureScale));
  p.CaptureTuned = true;
  return Status{};
}

// Only the widest range of any format is checked here. CheckCaptureFormat narrows it once the
// file's format is known.
Status Crf(Parsing& p, const char* const* v) {
  // The format's own range is checked once the file is known.
  if (!ParseInt(v[0], 0, kMaxCrfOfAnyFormat, p.Options.Capture.Crf))
    return Usage("--crf takes a whole number from 0 (best) to " + std::to_string(kMaxCrf) + " (smallest), to " +
                 std::to_string(kMaxCrfOfAnyFormat) + " for .webm");
  p.CaptureTuned = true;
  p.CrfGiven = true;
  return Status{};
}

// WHEN as --start and --until take it: seconds, m:ss or a scene's name,
// which means where the scene starts or, for an end, where it is over.
bool ParseWhen(const char* text, bool end, uint64_t& position) {
  // The time forms are tried first, so a name is looked up only when the text is not a time. For
  // an end, the name gives the tick where that scene is over.
  int32_t tick = 0;
  if (ParseTime(text, position)) return true;
  if (!(end ? TimelineEndOfName(text, tick) : TimelineTickOfName(text, tick))) return false;
  position = TickPosition(tick);
  return true;
}

// A start may be as late as the script's last tick, but not past it.
Status Start(Parsing& p, const char* const* v) {
  if (!ParseWhen(v[0], false, p.Options.StartPosition))
    return Usage(std::string("--start takes seconds (61.5), minutes and seconds (1:01.5) or a scene's name "
                             "(as --bench names them: credits, rock field, ...), not: ") + Shown(v[0]));
  if (p.Options.StartPosition > TickPosition(kLastScriptTick))
    return Usage("--start: " + Shown(v[0]) + " is after the show's end (" + TickClockText(kLastScriptTick).Text + ")");
  p.StartText = v[0];
  return Status{};
}

// Unlike --start, an end may be one tick past the script, so a clip can include the last tick's
// frame.
Status Until(Parsing& p, const char* const* v) {
  if (!ParseWhen(v[0], true, p.Options.UntilPosition))
    return Usage(std::string("--until takes seconds (75), minutes and seconds (1:15) or a scene's name, which "
                             "means that scene's end (as --bench names them: credits, rock field, ...), not: ") +
                 Shown(v[0]));
  // The script's last tick is drawn; the clip may run to the end of it.
  if (p.Options.UntilPosition > TickPosition(kLastScriptTick + 1))
    return Usage("--until: " + Shown(v[0]) + " is after the show's end (" + TickClockText(kLastScriptTick + 1).Text +
                 ")");
  p.UntilText = v[0];
  return Status{};
}

Status Loop(Parsing& p, const char* const*) {
  p.Options.Loop = true;
  return Status{};
}

Status GlassesOption(Parsing& p, const char* const* v) {
  if (!ParseGlasses(v[0], p.Options.View))
    return Usage(std::string("--glasses takes ") + GlassesNameList() + ", not: " + Shown(v[0]));
  return Status{};
}

Status ScalingOption(Parsing& p, const char* const* v) {
  if (!ParseScaling(v[0], p.Options.Scale))
    return Usage(std::string("--scaling takes ") + ScalingNameList() + ", not: " + Shown(v[0]));
  p.ScalingGiven = true;
  return Status{};
}

Status Force(Parsing& p, const char* const*) {
  p.Options.Capture.Force = true;
  p.CaptureTuned = true;
  return Status{};
}

// In the order --help lists them.
constexpr OptionRow kOptions[] = {
    {"--data", nullptr, 1, {"a folder"}, Data, RunKind::Play, HelpSection::Playing,
     "--data DIR", "the data folder (default: data under the working directory)", {}},
    {"--check-data", nullptr, 0, {}, CheckDataOption, RunKind::Play, HelpSection::Playing,
     "--check-data",
     "read every file of the data folder as the show does, list every\n"
     "problem, and end with 0 when the pack is sound ({} when it is not)",
     {kExitDataCheck}},
    {"--window", nullptr, 0, {}, Window, RunKind::Play, HelpSection::Playing,
     "--window[=SCALE]", "play in a window, SCALE times 640x480 (default: the largest that fits)", {}},
    {"--window=", nullptr, 1, {}, WindowScale, RunKind::Play, HelpSection::Playing, nullptr, nullptr, {}},
    {"--bits", nullptr, 1, {"32, 24, 16 or 15"}, Bits, RunKind::Play, HelpSection::Playing,
     "--bits 32|24|16|15", "start the display's mode order at this depth (15: 5-5-5)", {}},
    {"--start", nullptr, 1, {"a time or a scene's name"}, Start, RunKind::Play, HelpSection::Playing,
     "--start WHEN",
     "begin at WHEN: seconds (61.5), minutes and seconds (1:01.5) or a\n"
     "scene's name as --bench names it (credits, \"rock field\"); also\n"
     "for the modes below",
     {}},
    {"--loop", nullptr, 0, {}, Loop, RunKind::Play, HelpSection::Playing,
     "--loop", "at the end, start again from the beginning", {}},
    {"--glasses", nullptr, 1, {"a glasses mode"}, GlassesOption, RunKind::Play, HelpSection::Playing,
     "--glasses MODE",
     "red-blue (the show as drawn), red-cyan, green-magenta, amber-blue,\n"
     "none (one eye, flat), side-by-side (1280x480, for 3D TVs and VR\n"
     "players) or cross-eyed (side by side, the right eye first, for free\n"
     "viewing); also for --shot, --frames and --capture",
     {}},
    {"--scaling", nullptr, 1, {"sharp, nearest or integer"}, ScalingOption, RunKind::Play, HelpSection::Playing,
     "--scaling MODE",
     "how the picture fills the window: sharp (default: enlarged by a whole\n"
     "number, then smoothly to fit; every pixel the same size), nearest or\n"
     "integer (the largest whole multiple, black borders)",
     {}},
    {"--fps", nullptr, 1, {"a number of frames per second"}, Fps, RunKind::Play, HelpSection::Rendering,
     "--fps N", "frames per second of the schedule (default {}; {} gives every tick)",
     {kDefaultFps, kTicksPerSecond}},
    {"--shot", nullptr, 2, {"a tick and a file name", "a file name after the tick"}, ShotOption, RunKind::Render,
     HelpSection::Rendering, "--shot TICK FILE",
     "write the picture at exactly TICK as a PNG (repeatable;\n"
     "past tick {} the closing picture)",
     {kLastScriptTick}},
    {"--hash", nullptr, 1, {"a comma-separated list of ticks"}, Hash, RunKind::Render, HelpSection::Rendering,
     "--hash TICKS", "print a hash of the picture at each tick of a comma-separated list", {}},
    {"--frames", nullptr, 1, {"a folder"}, Frames, RunKind::Render, HelpSection::Rendering,
     "--frames DIR", "write every frame of the show to DIR/000000.png, ...", {}},
    {"--until", nullptr, 1, {"a time or a scene's name"}, Until, RunKind::Play, HelpSection::Rendering,
     "--until WHEN",
     "with --capture and --frames: end the clip at WHEN, as --start takes\n"
     "it (a scene's name: where that scene is over)",
     {}},
    {"--bench", nullptr, 0, {}, Bench, RunKind::RenderShown, HelpSection::Rendering,
     "--bench",
     "render the whole show and print timings per part of the timeline\n"
     "(with --window: presented in a window)",
     {}},
    {"--capture", nullptr, 1, {"a video file name"}, CaptureFile, RunKind::Render, HelpSection::Rendering,
     "--capture FILE",
     "write the show as a video: H.264 and AAC (.mp4, .mkv, .mov), VP9 and\n"
     "Opus (.webm) or a GIF (.gif, 320x240 at 20 fps, no sound); to the\n"
     "end, the closing picture held for one second (or to --until);\n"
     "needs ffmpeg",
     {}},
    {"--scale", nullptr, 1, {"a whole number"}, Scale, RunKind::Play, HelpSection::Rendering,
     "--scale N",
     "with --capture: N times 640x480 (a GIF: 320x240), nearest\n"
     "neighbour (1 to {}, default 1)",
     {kMaxCaptureScale}},
    {"--crf", nullptr, 1, {"a quality"}, Crf, RunKind::Play, HelpSection::Rendering,
     "--crf N",
     "with --capture: quality, 0 best to {} smallest (default {}; .webm:\n"
     "to 63, default {})",
     {kMaxCrf, kDefaultCrf, kDefaultVp9Crf}},
    {"--force", nullptr, 0, {}, Force, RunKind::Play, HelpSection::Rendering,
     "--force", "with --capture: replace FILE if it exists", {}},
    {"--help", "-h", 0, {}, Help, RunKind::Play, HelpSection::Program, "--help", "this text", {}},
    {"--version", nullptr, 0, {}, Version, RunKind::Play, HelpSection::Program, "--version", "the version", {}},
};

// Every spelling names one row, and a row --help does not list has no help.
constexpr bool RowsAreWellFormed() {
  // Evaluated at compile time by the static_assert below. Every Name and Alias is compared against
  // every earlier row's Name and Alias, so a duplicate spelling fails the build. A Shown-less row
  // must follow a row of its own section, as --window= follows --window.
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    const OptionRow& row = kOptions[i];
    if (!row.Shown && (row.Help || i == 0 || kOptions[i - 1].Section != row.Section)) return false;
    for (size_t j = 0; j < i; ++j) {
      for (const char* name : {row.Name, row.Alias}) {
        if (name && (std::string_view(name) == kOptions[j].Name ||
                     (kOptions[j].Alias && std::string_view(name) == kOptions[j].Alias)))
          return false;
      }
    }
  }
  return true;
}
static_assert(RowsAreWellFormed());

// The help's two columns, for the options and for the keys while playing.
constexpr size_t kHelpColumn = 20;

// The left column is indented two spaces and padded to column 20. For example, "--window[=SCALE]"
// (16 characters) gets 4 spaces. A left side longer than 18 characters gets just two spaces
// instead. Each '\n' in the right side starts a new line indented 22 spaces.
void AddHelpRow(std::string& text, std::string_view left, std::string_view right) {
  constexpr std::string_view indent = "  ";
  text += indent;
  text += left;
  text.append(left.size() + 2 <= kHelpColumn ? kHelpColumn - left.size() : 2, ' ');
  while (true) {
    const size_t end = right.find('\n');
    text += right.substr(0, end);
    text += '\n';
    if (end == std::string_view::npos) break;
    right.remove_prefix(end + 1);
    text += indent;
    text.append(kHelpColumn, ' ');
  }
}

// A row's help with its numbers put in.
std::string HelpOf(const OptionRow& row) {
  // Replaces each "{}" with the next of Numbers, in order. For example, the --fps row becomes
  // "default " + kDefaultFps + "; " + kTicksPerSecond. After three replacements, any further "{}"
  // is copied as is.
  std::string text;
  int next = 0;
  for (const char* c = row.Help; *c; ++c) {
    if (c[0] == '{' && c[1] == '}' && next < kMaxHelpNumbers) {
      text += std::to_string(row.Numbers[next++]);
      // Skips the '}'. Reading c[1] is in bounds because c[0] was a '{', not the terminator.
      ++c;
    } else {
      text += *c;
    }
  }
  return text;
}

// Rows without Shown, such as --window=, are left out; the row before them describes them.
std::string HelpSectionText(HelpSection section) {
  std::string text;
  for (const OptionRow& row : kOptions)
    if (row.Section == section && row.Shown) AddHelpRow(text, row.Shown, HelpOf(row));
  return text;
}

std::string KeysText() {
  int count = 0;
  const KeyHelp* keys = ViewerKeys(count);
  std::string text;
  for (int i = 0; i < count; ++i) AddHelpRow(text, keys[i].Keys, keys[i].What);
  return text;
}

// The options that render the show, as a message lists them: "--a, --b and --c".
std::string RenderingModes() {
  // Lists the rows whose Kind is not Play, in table order: "--shot, --hash, --frames, --bench and
  // --capture". The last pair is joined with " and ", and one name alone gets no separator.
  std::vector<std::string_view> names;
  for (const OptionRow& row : kOptions)
    if (row.Kind != RunKind::Play) names.push_back(row.Name);
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 < names.size() ? ", " : " and ";
    text += names[i];
  }
  return text;
}

// A clip's end: after its start, with a frame of the schedule between them.
Status CheckUntil(const Parsing& p) {
  // Called only when --until was given.
  const RunOptions& o = p.Options;
  if (o.Capture.File.empty() && o.FramesDir.empty()) return Usage("--until applies to --capture and --frames");
  if (!o.Shots.empty() || o.Bench)
    return Usage("--until applies to --capture and --frames; it does not combine with --shot, --hash or --bench");
  if (o.UntilPosition <= o.StartPosition)
    return Usage("--until " + Shown(p.UntilText) + " is not after --start " + Shown(p.StartText) +
                 "; a clip ends after it starts");
  // Frame k is at k/FPS s. At 25 fps, a start of 0.01 s and an until of 0.03 s both map to frame
  // 1, so no frame falls between them and the clip is refused.
  if (FirstFrameAtOrAfter(o.UntilPosition, o.Fps) <= FirstFrameAtOrAfter(o.StartPosition, o.Fps))
    return Usage("no frame of the " + std::to_string(o.Fps) + "-per-second schedule falls from --start " +
                 Shown(p.StartText) + " to before --until " + Shown(p.UntilText));
  return Status{};
}

// The format's own quality range, and the settings it has no use for.
Status CheckCaptureFormat(const Parsing& p) {
  // Reached only with a capture file whose format CaptureFile already accepted, so format is not
  // null.
  const CaptureSettings& c = p.Options.Capture;
  const CaptureFormatTraits* format = CaptureTraitsFor(c.File);
  if (!p.CrfGiven) return Status{};
  // A MaxCrf of 0 marks a format with no quality setting.
  if (format->MaxCrf == 0) return Usage("--crf applies to the video formats; a ." + std::string(format->Extension) +
                                        " has no quality setting");
  if (c.Crf > format->MaxCrf)
    return Usage("--crf takes a whole number from 0 (best) to " + std::to_string(format->MaxCrf) +
                 " (smallest) for ." + format->Extension);
  return Status{};
}

// How the options combine, checked once all are read.
Status CheckCombination(const Parsing& p) {
  // The checks run in this order, so when several rules are broken, the first one here gives the
  // message.
  const RunOptions& o = p.Options;
  const bool capture = !o.Capture.File.empty();
  if (o.CheckData && p.OtherThanData > 0)
    return Usage("--check-data reads the data folder and nothing else; it combines with --data alone");
  if (p.CaptureTuned && !capture) return Usage("--scale, --crf and --force apply to --capture");
  if (capture) {
    if (Status s = CheckCaptureFormat(p); !s.ok()) return s;
  }
  if (capture && (o.Bench || o.Windowed || !o.Shots.empty() || !o.FramesDir.empty()))
    return Usage("--capture renders the show on its own; it does not combine with --shot, --hash, --frames, "
                 "--bench or --window");
  // Scheduled() decides whether --fps has anything to pace.
  if (o.FpsGiven && !o.Scheduled()) return Usage("--fps applies to " + RenderingModes());
  if (o.Windowed && o.Kind == RunKind::Render)
    return Usage("--window applies to playing and to --bench; --shot, --hash and --frames need no window");
  if (o.Loop && o.Scheduled()) return Usage("--loop applies to playing");
  if (p.ScalingGiven && !o.UsesWindow()) return Usage("--scaling applies to playing and to --bench --window");
  // A Shot with an empty File comes from --hash; those hashes are of the picture as drawn, so a
  // glasses mode cannot apply to them.
  const bool hashes = std::any_of(o.Shots.begin(), o.Shots.end(), [](const Shot& s) { return s.File.empty(); });
  if (o.View != Glasses::RedBlue && (o.Bench || hashes))
    return Usage("--glasses applies to playing, --shot, --frames and --capture; --hash and --bench see the show "
                 "as drawn");
  // Ticks past the script are exempt: they show the closing picture, which every run reaches.
  for (const Shot& s : o.Shots) {
    if (s.Tick <= kLastScriptTick && TickPosition(s.Tick) < o.StartPosition)
      return Usage("--shot and --hash come at or after --start; tick " + std::to_string(s.Tick) + " is before it");
  }
  if (o.UntilPosition != kToTheEnd) return CheckUntil(p);
  return Status{};
}

}  // namespace

// Built once, on the first call, into a function-local static, so the returned pointer stays valid
// for the rest of the program.
const char* UsageText() {
  static const std::string text = [] {
    const auto n = [](int v) { return std::to_string(v); };
    return "usage: quellbrand [options]\n"
           "\n"
           "Plays the show fullscreen with sound; any key starts it. While it plays:\n" + KeysText() + "\n" +
           HelpSectionText(HelpSection::Playing) +
           "\n"
           "Rendering without a display or sound, on a fixed frame schedule (frame k shows k/FPS s):\n" +
           HelpSectionText(HelpSection::Rendering) +
           "\n" +
           HelpSectionText(HelpSection::Program) +
           "\n"
           "Rendering, the loading log goes to stderr; stdout holds only the hashes and the\n"
           "bench's report.\n"
           "\n"
           "Exit codes: 0 done, " + n(kExitNoDisplay) + " no display to play on (\"error\" is written) or it was lost,\n" +
           n(kErrFileNotFound) + " a data file is missing, " + n(kErrShortRead) + " a data file is too short, " +
           n(kErrSeekFailed) + " a seek failed,\n" + n(kErrOutOfMemory) + " out of memory, " + n(kErrBadData) +
           " a data file breaks its format's limits,\n" + n(kExitUsage) + " bad command line, " + n(kExitOutput) +
           " an output file or stdout could not be written (for --capture also:\n"
           "ffmpeg missing or failing), " + n(kExitInterrupted) + " a capture was interrupted (its partial file deleted).\n";
  }();
  return text.c_str();
}

int OptionCount() { return int(std::size(kOptions)); }
// An out-of-range index gives an empty name instead of reading past the table.
const char* OptionName(int i) { return i >= 0 && i < OptionCount() ? kOptions[i].Name : ""; }

// o is reset first, so nothing from an earlier parse survives. Each argument takes the first
// matching row in table order. A name ending in '=' matches as a prefix, so "--window=3" skips the
// "--window" row and reaches "--window=", with "3" inline. "--window=" with nothing after it
// passes an empty value, which WindowScale rejects.
Status ParseOptions(int argc, const char* const* argv, RunOptions& o) {
  o = RunOptions{};
  Parsing p(o);
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const OptionRow* row = nullptr;
    const char* inlineValue = nullptr;
    for (const OptionRow& r : kOptions) {
      const std::string_view name = r.Name;
      if (name.back() == '=' && a.substr(0, name.size()) == name) {
        inlineValue = argv[i] + name.size();
      } else if (a != name && !(r.Alias && a == r.Alias)) {
        continue;
      }
      row = &r;
      break;
    }
    if (!row) return Usage("unknown option: " + Shown(a));
    // The number of arguments left after this one. Because given < Values <= 2, Needs[given] is in
    // range. For example, "--shot 5" at the end gives given = 1, so the message says "a file name
    // after the tick".
    const int given = argc - 1 - i;
    if (!inlineValue && given < row->Values) return Usage(std::string(a) + " needs " + row->Needs[given]);
    // An inline value is passed as a one-element array through its own address; otherwise the
    // action reads the following argv entries.
    const Status s = row->Act(p, inlineValue ? &inlineValue : argv + i + 1);
    if (!s.ok()) return s;
    o.Kind = std::max(o.Kind, row->Kind);
    if (row->Act != Data && row->Act != CheckDataOption && row->Act != Help && row->Act != Version) ++p.OtherThanData;
    // Steps over the values just consumed, so they are not read as options.
    if (!inlineValue) i += row->Values;
  }
  // A format with a rate of its own (a GIF's) has it unless --fps is given.
  const CaptureFormatTraits* format = o.Capture.File.empty() ? nullptr : CaptureTraitsFor(o.Capture.File);
  // Applied after the loop, so a format's own rate (a GIF's) yields to --fps whichever order the
  // two were given in.
  if (format && format->DefaultFps > 0 && !o.FpsGiven) o.Fps = format->DefaultFps;
  // The capture records the final rate, after any format default.
  o.Capture.Fps = o.Fps;
  // Combination rules run only once every option is read, since most depend on options that may
  // come later on the line.
  return CheckCombination(p);
}

}  // namespace qb
