// WriteModels: every model file of the pack into OUTDIR/3d.
#include <string>

#include "mkdata.h"
#include "model_builders.h"
#include "model_writers.h"
#include "pack_files.h"

namespace qb::mkdata {

namespace {

// A failed encoding names the file it was for.
Status Named(const std::string& name, Status s) {
  // Only a failed status gets the file name in front of its message, so a success passes through
  // unchanged and callers can chain calls without checking which step failed.
  if (!s.ok()) s.Message = name + ": " + s.Message;
  return s;
}

Status SavePdo(const std::string& dir, const std::string& name, const ModelMesh& mesh) {
  Bytes bytes;
  // The mesh is encoded into memory first, so when the encoder rejects it nothing is written and
  // no partial file is left behind.
  if (Status s = Named(name, EncodePdo(mesh, &bytes)); !s.ok()) return s;
  return WriteFileBytes(dir + name, bytes);
}

Status SaveAse(const std::string& dir, const std::string& name, const std::vector<AseObject>& objects,
               bool withNormals) {
  std::string text;
  if (Status s = Named(name, EncodeAse(objects, withNormals, &text)); !s.ok()) return s;
  return WriteFileBytes(dir + name, text);
}

Status SaveAse(const std::string& dir, const std::string& name, const ModelMesh& mesh, bool withNormals) {
  // The object name is the file name up to its first dot, e.g. "csillag.ase" gives "csillag"; a
  // name without a dot makes find return npos and substr keeps the whole name.
  const std::string object = name.substr(0, name.find('.'));
  return SaveAse(dir, name, std::vector<AseObject>{{object, &mesh}}, withNormals);
}

// The two files the show reads with the plain reader carry no normals.
constexpr bool kNormals = true;
constexpr bool kNoNormals = false;

}  // namespace

Status WriteModels(const std::string& outDir) {
  const std::string dir = outDir + "/3d/";
  if (Status made = MakeFolder(dir); !made.ok()) return made;
  // The two AseObject entries written below hold pointers into sign.Three and sign.D, so sign has
  // to stay alive until that SaveAse call returns.
  const ThreeDSign sign = BuildThreeDSign();
  Bytes terrain;
  // The terrain is encoded before any file is written, so a terrain failure stops the run with
  // nothing on disk; its bytes are only written at the very end.
  if (Status encoded = Named("naptar.3sb", EncodeTerrain3sb(BuildTerrain(), &terrain)); !encoded.ok()) return encoded;
  // Each later step runs only while s is still ok, so the first failure is the status returned and
  // no later file is written.
  Status s = SavePdo(dir, "fighter.pdo", BuildFighter());
  if (s.ok()) s = SavePdo(dir, "rock.pdo", BuildRock());
  if (s.ok()) s = SaveAse(dir, "3d.ase", std::vector<AseObject>{{"three", &sign.Three}, {"d", &sign.D}}, kNoNormals);
  // The built mesh is a temporary that lives until the end of this full expression, which keeps
  // the pointer taken inside SaveAse valid for the whole encoding.
  if (s.ok()) s = SaveAse(dir, "csillag.ase", BuildStar(), kNoNormals);
  if (s.ok()) s = SaveAse(dir, "kockaluk.ase", BuildHoledCube(), kNormals);
  if (s.ok()) s = SaveAse(dir, "kocak.ase", BuildCubeCluster(), kNormals);
  if (s.ok()) s = SaveAse(dir, "kocak2.ase", BuildCubeCluster2(), kNormals);
  if (s.ok()) s = SaveAse(dir, "belso2.ase", BuildBelso2(), kNormals);
  if (s.ok()) s = SaveAse(dir, "belso3.ase", BuildBelso3(), kNormals);
  if (s.ok()) s = SaveAse(dir, "zv.ase", BuildLogo(), kNormals);
  if (s.ok()) s = SaveAse(dir, "stonhen.ase", StoneCircleForFile(BuildStoneCircle()), kNormals);
  if (s.ok()) s = WriteFileBytes(dir + "naptar.3sb", terrain);
  return s;
}

}  // namespace qb::mkdata
