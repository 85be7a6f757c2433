// Placeholder until the soundtrack of the pack are generated.
#include "mkdata.h"

namespace qb::mkdata {

bool WriteSoundtrack(const std::string&, std::string*) { return true; }

}  // namespace qb::mkdata
