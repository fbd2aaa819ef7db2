#include "platform/environment.h"

#include <cstdlib>

namespace veldmor {

std::optional<std::string> get_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool environment_holds(const char* name, const std::optional<std::string>& value) {
  const char* now = std::getenv(name);
  if (now == nullptr || !value) return now == nullptr && !value;
  return *value == now;
}

char path_list_separator() { return ':'; }

std::string_view path_entry_directory(std::string_view entry) { return entry; }

}  // namespace veldmor
