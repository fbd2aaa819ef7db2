// What the Windows file functions (win/dos_files.cpp, win/durable_files.cpp)
// share: a path in the host form and the wide form of the W functions, and
// the names of their temporary files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veldmor::wide_file {

struct Target {
  std::string host;
  std::wstring wide;
};

// The host path of `path` in both forms; none, with the failure said as
// file_failure.h says it (into *error, or without `error` into
// last_file_error's text), when it cannot name a file.
std::optional<Target> resolve(std::string_view path, std::string* error);
std::optional<Target> resolve(std::string_view path);

// The name of try number `attempt` at a new temporary file in `dir` (empty,
// or ending in a separator): `prefix`, then the process and the time, so
// that runs side by side and tries one after another take other names.
std::string temporary_name(std::string_view dir, std::string_view prefix, unsigned attempt);

}  // namespace veldmor::wide_file
