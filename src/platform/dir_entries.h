// Every name in a directory, hidden names included: for finding the files
// the program keeps out of sight of the directory search (backups beside
// index files).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldmor {

// Names of the directory's entries of any kind, except "." and "..", in byte
// order. `dir` is in the suite's form or host form; empty is the current
// directory. None when the directory cannot be read.
std::optional<std::vector<std::string>> list_directory_names(std::string_view dir);

}  // namespace veldmor
