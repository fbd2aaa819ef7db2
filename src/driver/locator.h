// Finding QORV's installation: QORV.EXE with QORV.CFG beside it, in the
// current directory or along PATH.
#pragma once

#include <optional>
#include <string>

namespace veldmor {

// The path of QORV.CFG, or none.
std::optional<std::string> locate_installation();

}  // namespace veldmor
