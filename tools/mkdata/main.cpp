// quellbrand-mkdata OUTDIR: writes the complete data pack into OUTDIR.
#include <cstdio>
#include <string>

#include "mkdata.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quellbrand-mkdata OUTDIR\n");
    return 2;
  }
  const std::string out = argv[1];
  std::string error;
  if (!qb::mkdata::WritePictures(out, &error) || !qb::mkdata::WriteModels(out, &error) ||
      !qb::mkdata::WriteSoundtrack(out, &error)) {
    std::fprintf(stderr, "quellbrand-mkdata: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
