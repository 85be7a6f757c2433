// quellbrand-mkdata OUTDIR [--previews DIR]: writes the complete data pack
// (images/, 3d/, Sound/) into OUTDIR, one part after the other, with a line
// of progress per part. With --previews it also writes a PNG of every
// picture into DIR.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "mkdata.h"

namespace {

using Clock = std::chrono::steady_clock;

// One step of the pack: a name for the progress line, the folder under OUTDIR counted after the
// step, and its writer.
struct Part {
  const char* Name;
  const char* Folder;  // under OUTDIR
  qb::Status (*Write)(const std::string& outDir, const std::string& previewDir);
};

qb::Status Pictures(const std::string& out, const std::string& previews) {
  return qb::mkdata::WritePictures(out, previews);
}
// Only the pictures step uses the preview folder; these two ignore it.
qb::Status Models(const std::string& out, const std::string&) { return qb::mkdata::WriteModels(out); }
qb::Status Soundtrack(const std::string& out, const std::string&) { return qb::mkdata::WriteSoundtrack(out); }

// The array order is both the writing order and the progress order. The first failing part stops
// the rest.
constexpr Part kParts[] = {
    {"pictures", "images", Pictures},
    {"models", "3d", Models},
    {"soundtrack", "Sound", Soundtrack},
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Files and bytes under a folder (0 and 0 when it does not exist).
void CountFolder(const std::filesystem::path& dir, int* files, uintmax_t* bytes) {
  *files = 0;
  *bytes = 0;
  // Errors go into ec and end the walk quietly, so a folder that does not exist counts as 0 files
  // and 0 bytes.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) {
      ++*files;
      *bytes += it->file_size(ec);
    }
  }
}

int Usage() {
  std::fprintf(stderr, "usage: quellbrand-mkdata OUTDIR [--previews DIR]\n");
  return qb::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  std::string previews;
  // The first argument that is not empty and does not start with a dash becomes OUTDIR. A second
  // such argument, or any other option, is a usage error. --previews takes the next argument even
  // if it starts with a dash, and a repeated --previews keeps the last one.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--previews") {
      if (i + 1 >= argc) return Usage();
      previews = argv[++i];
    } else if (out.empty() && !arg.empty() && arg[0] != '-') {
      out = arg;
    } else {
      return Usage();
    }
  }
  if (out.empty()) return Usage();

  std::error_code ec;
  // create_directories also succeeds when the folder already exists.
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "quellbrand-mkdata: %s: cannot create the folder: %s\n", out.c_str(),
                 ec.message().c_str());
    return qb::kExitOutput;
  }

  std::printf("quellbrand-mkdata: writing the data pack into %s\n", out.c_str());
  const Clock::time_point total = Clock::now();
  for (const Part& part : kParts) {
    // The name is padded to 10 columns and flushed so it appears before a slow part runs.
    std::printf("  %-10s ", part.Name);
    std::fflush(stdout);
    const Clock::time_point start = Clock::now();
    if (const qb::Status s = part.Write(out, previews); !s.ok()) {
      std::printf("failed\n");
      std::fflush(stdout);
      std::fprintf(stderr, "quellbrand-mkdata: %s\n", s.Message.c_str());
      // The process exits with the failing status's code.
      return s.Code;
    }
    int files = 0;
    uintmax_t bytes = 0;
    CountFolder(std::filesystem::path(out) / part.Folder, &files, &bytes);
    std::printf("%6.2f s  %s/  %d files  %.2f MiB\n", SecondsSince(start), part.Folder, files,
                double(bytes) / qb::kBytesPerMiB);
  }
  std::printf("  total      %6.2f s\n", SecondsSince(total));
  // Printed only when --previews was given.
  if (!previews.empty()) std::printf("  previews in %s\n", previews.c_str());
  return 0;
}
