// WriteModels: every model file of the pack into OUTDIR/3d.
#include <string>

#include "mkdata.h"
#include "model_builders.h"
#include "model_writers.h"
#include "pack_files.h"

namespace qb::mkdata {

namespace {

bool Fail(const std::string& name, std::string* error) {
  *error = name + ": " + *error;
  return false;
}

bool SaveBytes(const std::string& dir, const std::string& name, const Bytes& bytes, std::string* error) {
  return WriteFileBytes(dir + name, bytes, error);
}

bool SavePdo(const std::string& dir, const std::string& name, const ModelMesh& mesh, std::string* error) {
  Bytes bytes;
  return EncodePdo(mesh, &bytes, error) ? SaveBytes(dir, name, bytes, error) : Fail(name, error);
}

bool SaveAse(const std::string& dir, const std::string& name, const std::vector<AseObject>& objects,
             bool withNormals, std::string* error) {
  std::string text;
  return EncodeAse(objects, withNormals, &text, error) ? WriteFileBytes(dir + name, text, error)
                                                       : Fail(name, error);
}

bool SaveAse(const std::string& dir, const std::string& name, const ModelMesh& mesh, bool withNormals,
             std::string* error) {
  const std::string object = name.substr(0, name.find('.'));
  return SaveAse(dir, name, {{object, &mesh}}, withNormals, error);
}

// The two files the show reads with the plain reader carry no normals.
constexpr bool kNormals = true;
constexpr bool kNoNormals = false;

}  // namespace

bool WriteModels(const std::string& outDir, std::string* error) {
  const std::string dir = outDir + "/3d/";
  if (!MakeFolder(dir, error)) return false;
  const ThreeDSign sign = BuildThreeDSign();
  Bytes terrain;
  if (!EncodeTerrain3sb(BuildTerrain(), &terrain, error)) return Fail("naptar.3sb", error);
  return SavePdo(dir, "fighter.pdo", BuildFighter(), error) &&
         SavePdo(dir, "rock.pdo", BuildRock(), error) &&
         SaveAse(dir, "3d.ase", {{"three", &sign.Three}, {"d", &sign.D}}, kNoNormals, error) &&
         SaveAse(dir, "csillag.ase", BuildStar(), kNoNormals, error) &&
         SaveAse(dir, "kockaluk.ase", BuildHoledCube(), kNormals, error) &&
         SaveAse(dir, "kocak.ase", BuildCubeCluster(), kNormals, error) &&
         SaveAse(dir, "kocak2.ase", BuildCubeCluster2(), kNormals, error) &&
         SaveAse(dir, "belso2.ase", BuildBelso2(), kNormals, error) &&
         SaveAse(dir, "belso3.ase", BuildBelso3(), kNormals, error) &&
         SaveAse(dir, "zv.ase", BuildLogo(), kNormals, error) &&
         SaveAse(dir, "stonhen.ase", StoneCircleForFile(BuildStoneCircle()), kNormals, error) &&
         SaveBytes(dir, "naptar.3sb", terrain, error);
}

}  // namespace qb::mkdata
