// quellbrand: plays the show, or renders it on a fixed frame schedule.
#include <cstdio>
#include <new>

#include "driver/console.h"
#include "driver/driver.h"

int main(int argc, char** argv) {
  qb::RunOptions options;
  std::string error;
  if (!qb::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "quellbrand: %s\n(quellbrand --help lists the options)\n", error.c_str());
    return qb::kExitUsage;
  }
  if (options.Help) {
    std::fputs(qb::UsageText(), stdout);
    return 0;
  }
  if (options.Version) {
    std::printf("quellbrand %s\n", QB_VERSION);
    return 0;
  }
  try {
    qb::ConsoleInit(stdout, qb::ConsoleIsTerminal(stdout));
    qb::StartModules(options);
    const int code = qb::RunDemo(options);
    qb::ConsoleFlush();
    return code;
  } catch (const std::bad_alloc&) {
    qb::ConsoleFlush();
    std::fprintf(stderr, "quellbrand: out of memory\n");
    return qb::kErrOutOfMemory;
  }
}
