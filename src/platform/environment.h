// Environment variables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veldmor {

std::optional<std::string> get_environment(std::string_view name);

// Whether the variable holds `value` (none: is unset), without copying its
// value: for settings looked at before every file operation.
bool environment_holds(const char* name, const std::optional<std::string>& value);

// The separator of PATH entries on this host.
char path_list_separator();

// One entry of PATH as the host writes it, made a directory: on Windows
// an entry may be quoted ("C:\Program Files\QORV"), and the quotes go;
// on POSIX it stays as written.
std::string_view path_entry_directory(std::string_view entry);

}  // namespace veldmor
