/*
 * Reads and changes the process environment through the C library, counting each set or unset so
 * that values read earlier can be known as possibly stale.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace veldmor {

std::optional<std::string> get_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

namespace {
std::uint64_t changes = 0;
}  // namespace

bool set_environment(std::string_view name, const std::optional<std::string>& value) {
  // Counted before the outcome is known, so a failed or same-value change also moves the
  // generation.
  ++changes;
  std::string n(name);
  return (value ? ::setenv(n.c_str(), value->c_str(), 1) : ::unsetenv(n.c_str())) == 0;
}

std::uint64_t environment_generation() { return changes; }

char path_list_separator() { return ':'; }

std::string_view path_entry_directory(std::string_view entry) { return entry; }

}  // namespace veldmor
