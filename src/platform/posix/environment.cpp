#include "platform/environment.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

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

std::uint64_t environment_generation() {
  // The environment as last seen: its array and each entry's pointer. The C
  // library's setenv and unsetenv give an entry a new string, move entries
  // or make a new array; none writes into an entry it keeps.
  static char** seen_array = nullptr;
  static std::vector<char*> seen_entries;
  static std::uint64_t generation = 1;
  bool same = environ == seen_array && environ != nullptr;
  // Compared up to the first entry that differs, so nothing past the
  // array's end is read: an array that ended early differs at its NULL.
  for (std::size_t i = 0; same && i < seen_entries.size(); ++i) same = environ[i] == seen_entries[i];
  if (same && environ[seen_entries.size()] == nullptr) return generation;
  seen_array = environ;
  seen_entries.clear();
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) seen_entries.push_back(*entry);
  return ++generation;
}

char path_list_separator() { return ':'; }

std::string_view path_entry_directory(std::string_view entry) { return entry; }

}  // namespace veldmor
