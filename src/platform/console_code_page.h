// The Windows code page that a console codeset name stands for.
#pragma once

#include <optional>
#include <string_view>

namespace veldmor {

// "utf-8"/"utf8" give 65001; "cpNNN", "windows-NNN", "ibmNNN" and a plain
// number give NNN; none for any other name or a code page the system lacks.
std::optional<unsigned> console_code_page(std::string_view codeset);

}  // namespace veldmor
