// Placeholder until the pictures of the pack are generated.
#include "mkdata.h"

namespace qb::mkdata {

bool WritePictures(const std::string&, std::string*) { return true; }

}  // namespace qb::mkdata
