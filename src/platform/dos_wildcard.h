// DOS wild-card matching of bare names, without touching the system.
#pragma once

#include <string_view>

namespace veldmor {

// DOS wild-card match of a bare name against a bare pattern: both split at
// their last '.', '*' takes the rest of a field, '?' one character or the
// end of the field, ASCII letters without regard to case.
bool match_dos_wildcard(std::string_view name, std::string_view pattern);

}  // namespace veldmor
