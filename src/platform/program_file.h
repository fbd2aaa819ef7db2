// The files of this installation's programs, and telling whether two host
// paths name one file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veldmor {

// The host path of the program `name` (with the host's ending for
// programs) in the directory of the running program, when it is there.
std::optional<std::string> installed_program(std::string_view name);

// Whether both host paths name one existing file (the same file through a
// link counts as the same).
bool same_file(std::string_view a, std::string_view b);

}  // namespace veldmor
