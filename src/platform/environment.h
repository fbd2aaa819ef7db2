// Environment variables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veldmor {

std::optional<std::string> get_environment(std::string_view name);

// Sets a variable, or removes it (none); false when the system refused.
// The program never changes its own environment; whoever does (a test)
// does it through this, so that environment_generation tells.
bool set_environment(std::string_view name, const std::optional<std::string>& value);

// Counts the changes made through set_environment: a setting read from the
// environment for every file (the drive map, AIR) is read again only when
// this moved since.
std::uint64_t environment_generation();

// The separator of PATH entries on this host.
char path_list_separator();

// One entry of PATH as the host writes it, made a directory: on Windows
// an entry may be quoted ("C:\Program Files\QORV"), and the quotes go;
// on POSIX it stays as written.
std::string_view path_entry_directory(std::string_view entry);

}  // namespace veldmor
