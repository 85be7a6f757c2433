// The pack's models, built from code. Positions are given the way the show's
// readers store them (for ASE files: after the reader mirrors x), sized for
// the camera of the scene that shows them.
#pragma once

#include <vector>

#include "model_geometry.h"
#include "model_writers.h"

namespace qb::mkdata {

// ---- PDO models ----
// Texture slots filled when the PDO files load.
constexpr int kSlotHullTexture = 134;   // tac01.ppm
constexpr int kSlotWingTexture = 135;   // tac02.ppm
constexpr int kSlotVolcanicRock = 20;   // volcrck.ppm
constexpr int kRockMaxVertices = 1000;  // the rock field poses every vertex per rock and eye

// Nose along -y, top along +z, wings along x; about 20 units long.
ModelMesh BuildFighter();
// A lumpy, cratered asteroid about 21 units across.
ModelMesh BuildRock();

// ---- 3d.ase: the letters "3" and "D" ----
// The scene swings vertices 92..207 in depth: they are the "D".
constexpr int kThreeDSwingFirst = 92;
constexpr int kThreeDSwingCount = 116;
struct ThreeDSign {
  ModelMesh Three;  // kThreeDSwingFirst vertices
  ModelMesh D;      // kThreeDSwingCount vertices
};
ThreeDSign BuildThreeDSign();

// ---- csillag.ase ----
ModelMesh BuildStar();

// ---- kockaluk.ase ----
ModelMesh BuildHoledCube();

// ---- kocak.ase, kocak2.ase ----
constexpr int kCubeTriangles = 12;   // two per side, stored cube after cube
constexpr int kClusterCubes = 60;    // the credits scene sets up 55
constexpr int kCluster2Cubes = 100;  // the closing scene sets up 95
ModelMesh BuildCubeCluster();
ModelMesh BuildCubeCluster2();

// ---- belso2.ase, belso3.ase ----
constexpr int kBelsoPartFaces = 192;  // faces per texture part
constexpr int kBelso3Parts = 5;
ModelMesh BuildBelso2();
ModelMesh BuildBelso3();

// ---- zv.ase ----
ModelMesh BuildLogo();

// ---- naptar.3sb, stonhen.ase ----
// The terrain scene swaps corners A and B of these face ranges (inclusive),
// in this order; a face listed twice ends as stored.
struct FaceRange {
  int First, Last;
};
inline constexpr FaceRange kTerrainOrientationFixes[] = {
    {568, 757}, {686, 687}, {830, 831},   {902, 903},   {914, 915}, {916, 967},
    {926, 927}, {976, 985}, {1058, 1111}, {1070, 1071}, {1130, 1191}};
constexpr int kTerrainMinFaces = 1192;  // the fixes reach face 1191
TerrainModel BuildTerrain();
// Stones as the scene stores them in the end (after its centring, scaling,
// z flip and lowering); normals are the outward ones of that space.
ModelMesh BuildStoneCircle();
// The scene's transform of a stone vertex undone: what the file must hold
// (with the reader's x mirror still to come, as for every ASE mesh here).
ModelMesh StoneCircleForFile(const ModelMesh& stones);

}  // namespace qb::mkdata
