// quellbrand: plays the show, or renders it on a fixed frame schedule.
#include <csignal>
#include <cstdio>
#include <new>

#include "base/base.h"
#include "driver/driver.h"

int main(int argc, char** argv) {
  qb::RunOptions options;
  if (const qb::Status parsed = qb::ParseOptions(argc, argv, options); !parsed.ok()) {
    std::fprintf(stderr, "quellbrand: %s\n(quellbrand --help lists the options)\n", parsed.Message.c_str());
    return parsed.Code;
  }
  if (options.Help || options.Version) {
    if (options.Help) std::fputs(qb::UsageText(), stdout);
    else std::printf("quellbrand %s\n", QB_VERSION);
    return qb::EndWith(qb::CloseStandardOutput());
  }
  // Past a file size limit (ulimit -f) a write then fails with EFBIG, which
  // is reported like a full disk, instead of ending the program with a cut
  // file left behind. ffmpeg inherits the setting.
  std::signal(SIGXFSZ, SIG_IGN);
  qb::Status result;
  try {
    // Rendering headless, stdout holds only what was asked for (hashes, the
    // bench's report), so that a script can read it; the log goes to stderr.
    std::FILE* log = options.Scheduled() || options.CheckData ? stderr : stdout;
    qb::ConsoleInit(log, qb::ConsoleIsTerminal(log));
    result = qb::RunDemo(options);
  } catch (const std::bad_alloc&) {
    // Storage the show reserves at start-up is static; this is a string or a
    // table of the command line or the headless modes.
    result = qb::OutOfMemory("the program's working storage");
  }
  // Headless, standard output holds what was asked for: a run whose hashes
  // or report were lost did not succeed. (Playing, it holds the log.)
  if (options.Scheduled() || options.CheckData) {
    const qb::Status written = qb::CloseStandardOutput();
    if (result.ok()) result = written;
  }
  return qb::EndWith(result);
}
