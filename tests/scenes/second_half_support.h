// Shared set-up of the second-half scene tests: the show's start-up order
// (from the first half's fixture), a throw-away data folder for small model
// files, the textures the scenes read, and a reference copy of the generator
// to count and replay its draws.
#pragma once

#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../assets/assets_test_support.h"
#include "first_half_support.h"
#include "scenes/shared.h"

namespace qb::test {

using Points = std::vector<std::array<float, 3>>;

// The demo's generator, stepped independently of Raster.RandomSeed.
struct ReferenceRandom {
  uint32_t Seed;
  uint32_t Next(uint32_t n) {
    Seed = Seed * 134775813u + 1u;
    return uint32_t((uint64_t(Seed) * n) >> 32);
  }
  void Skip(int steps) {
    for (int i = 0; i < steps; ++i) Next(1);
  }
};

class SecondHalfTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    static int counter = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("qb_second_half_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "data" / "3d");
    SetDataDir((root_ / "data").string());
    // Textures named apart by their red byte, so a face's texture can be told.
    for (int slot : {kSlotVenus, kSlotTunnel, kSlotLogo, kSlotStone2, kSlotFu, kSlotStone, kSlotRuna,
                     kSlotNew1, kSlotNew2, kSlotNew3, kSlotVolcrck})
      FillTexture(AllocateTexture(slot), MakePixel(255, 255, uint8_t(slot), 0));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  void Write(const std::string& relative, const std::string& text) const {
    std::ofstream out(root_ / "data" / relative, std::ios::binary);
    out << text;
  }
  void Write(const std::string& relative, const Bytes& bytes) const {
    std::ofstream out(root_ / "data" / relative, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  std::filesystem::path root_;
};

// n unit cubes side by side along x, 12 triangles each, cube after cube.
inline std::string CubeRow(int n) {
  Points vs;
  std::vector<AseFace> fs;
  for (int g = 0; g < n; ++g) {
    const int base = int(vs.size());
    for (const auto& v : CubeCorners(2.0f * g)) vs.push_back(v);
    for (const AseFace& f : CubeFaces()) fs.push_back({f.A + base, f.B + base, f.C + base});
  }
  return AseMesh(vs, fs);
}

// A strip of count triangles over count + 2 vertices in the plane z = 0, x
// growing with the index and y alternating 0 and 1.
inline std::string Strip(int count, bool normals = true) {
  Points vs;
  std::vector<AseFace> fs;
  for (int i = 0; i < count + 2; ++i) vs.push_back({float(i), float(i % 2), 0});
  for (int i = 0; i < count; ++i) fs.push_back({i, i + 1, i + 2});
  return AseMesh(vs, fs, normals);
}

inline float Length(const MeshVector& v) { return float(std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y + double(v.Z) * v.Z)); }

}  // namespace qb::test
