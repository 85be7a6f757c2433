// Command line: the input is the arguments, separated by NUL bytes. Parsing
// either fails as a usage error with a one-line message free of control
// characters, or gives options inside the limits the run modes size their
// work by, whatever it parsed into before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "sound/sound.h"
#include "driver/timeline.h"

namespace {

constexpr int32_t kMaxWindowScale = 16;  // the usage text's limit of --window=SCALE

bool Same(const qb::RunOptions& a, const qb::RunOptions& b) {
  if (a.Shots.size() != b.Shots.size()) return false;
  for (size_t i = 0; i < a.Shots.size(); ++i) {
    if (a.Shots[i].Tick != b.Shots[i].Tick || a.Shots[i].File != b.Shots[i].File) return false;
  }
  return a.DataDir == b.DataDir && a.Windowed == b.Windowed && a.WindowScale == b.WindowScale &&
         a.FirstBits == b.FirstBits && a.Force555 == b.Force555 && a.Fps == b.Fps &&
         a.FpsGiven == b.FpsGiven && a.FramesDir == b.FramesDir && a.Bench == b.Bench &&
         a.Capture.File == b.Capture.File && a.Capture.Fps == b.Capture.Fps &&
         a.Capture.Scale == b.Capture.Scale && a.Capture.Crf == b.Capture.Crf &&
         a.Capture.Force == b.Capture.Force && a.Help == b.Help && a.Version == b.Version &&
         a.StartPosition == b.StartPosition && a.Loop == b.Loop && a.View == b.View && a.Kind == b.Kind;
}

void CheckLimits(const qb::RunOptions& o) {
  const qb::CaptureFormatTraits* format = o.Capture.File.empty() ? nullptr : qb::CaptureTraitsFor(o.Capture.File);
  // A quality is the format's own default, or one the format takes.
  const bool crfOk = o.Capture.Crf == qb::kFormatCrf ||
                     (o.Capture.Crf >= 0 && o.Capture.Crf <= (format ? format->MaxCrf : qb::kMaxCrfOfAnyFormat));
  const bool ok = o.Fps >= 1 && o.Fps <= qb::kMaxFps && o.Capture.Fps == o.Fps &&
                  o.WindowScale >= 0 && o.WindowScale <= kMaxWindowScale &&
                  (o.FirstBits == 32 || o.FirstBits == 24 || o.FirstBits == 16) &&
                  (!o.Force555 || o.FirstBits == 16) && o.Capture.Scale >= 1 &&
                  o.Capture.Scale <= qb::kMaxCaptureScale && crfOk &&
                  (o.Capture.File.empty() || format != nullptr) &&
                  o.StartPosition % 4 == 0 && o.StartPosition <= qb::TickPosition(qb::kLastScriptTick);
  if (!ok) std::abort();
  for (const qb::Shot& s : o.Shots) {
    if (s.Tick < 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"quellbrand"};
  std::string arg;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += char(data[i]);
    }
  }
  if (size > 0) args.push_back(arg);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const int argc = int(args.size());

  qb::RunOptions fresh;
  const qb::Status s = qb::ParseOptions(argc, argv.data(), fresh);
  if (s.ok()) {
    if (!s.Message.empty()) std::abort();
    CheckLimits(fresh);
  } else if (s.Code != qb::kExitUsage || s.Message.empty()) {
    std::abort();
  }
  // One line, and nothing in it that steers a terminal.
  for (const char c : s.Message) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
  }

  // Whatever an earlier parse left in the options, the same arguments give
  // the same result.
  qb::RunOptions used;
  const char* const earlier[] = {"quellbrand", "--data", "x", "--window=3", "--bits", "15",
                                 "--hash",     "1,2",    "--bench", nullptr};
  (void)qb::ParseOptions(9, earlier, used);
  const qb::Status again = qb::ParseOptions(argc, argv.data(), used);
  if (again.Code != s.Code || again.Message != s.Message || (s.ok() && !Same(fresh, used))) {
    std::abort();
  }
  return 0;
}
