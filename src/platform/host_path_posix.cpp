#include "platform/host_path.h"

namespace veldmor {

// First cut: separators only. Drive mapping and case-insensitive lookup
// come with the directory cache.
std::optional<std::string> host_path(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

void forget_directory_cache() {}

}  // namespace veldmor
