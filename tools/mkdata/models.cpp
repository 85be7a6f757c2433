// Placeholder until the models of the pack are generated.
#include "mkdata.h"

namespace qb::mkdata {

bool WriteModels(const std::string&, std::string*) { return true; }

}  // namespace qb::mkdata
