// Environment variables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veldmor {

std::optional<std::string> get_environment(std::string_view name);

// The separator of PATH entries on this host.
char path_list_separator();

}  // namespace veldmor
