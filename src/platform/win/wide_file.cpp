/*
 * Prepares paths for the wide Windows calls, keeping the host form beside the wide one, and makes
 * names for temporary files.
 */
#include "platform/wide_file.h"

#include <windows.h>

#include "platform/file_failure.h"
#include "platform/wide_text.h"

namespace veldmor::wide_file {

std::optional<Target> resolve(std::string_view path, std::string* error) {
  auto host = file_failure::resolve(path, error);
  if (!host) return std::nullopt;
  auto wide = wide_path(*host);
  if (!wide) {
    file_failure::fail(error, path, "the name is not valid Shift-JIS");
    return std::nullopt;
  }
  return Target{std::move(*host), std::move(*wide)};
}

std::optional<Target> resolve(std::string_view path) { return resolve(path, file_failure::last_failure()); }

// Nothing is put between dir and prefix, so a non-empty dir must end in its separator. The attempt
// number keeps names apart within one clock tick.
std::string temporary_name(std::string_view dir, std::string_view prefix, unsigned attempt) {
  return std::string(dir) + std::string(prefix) + std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(::GetTickCount64()) + "-" + std::to_string(attempt);
}

}  // namespace veldmor::wide_file
