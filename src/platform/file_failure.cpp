/*
 * Builds the failure texts of the file layer, either into a caller's string or into one text
 * shared by the whole process. A new failure replaces the shared text, and a success here leaves
 * it as it was.
 */
#include "platform/file_failure.h"

#include <cerrno>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/drive_map.h"
#include "platform/host_path.h"

namespace veldmor {

namespace {
std::string last_error_text;
}  // namespace

std::string last_file_error() { return last_error_text; }

namespace file_failure {

bool fail(std::string* error, std::string_view path, std::string_view reason) {
  if (error) *error = std::string(path) + ": " + std::string(reason);
  return false;
}

void fail(std::string_view path, std::string_view reason) { fail(&last_error_text, path, reason); }

std::string* last_failure() { return &last_error_text; }

// errno is read here, so the caller must make no other call that could change it after the one
// that failed.
bool fail_errno(std::string* error, std::string_view path) { return fail(error, path, std::strerror(errno)); }

void fail_errno(std::string_view path) { fail_errno(&last_error_text, path); }

std::optional<std::string> resolve(std::string_view path, std::string* error) {
  auto host = host_path(path);
  if (!host) fail(error, path, unmapped_drive_reason());
  return host;
}

std::optional<std::string> resolve(std::string_view path) { return resolve(path, &last_error_text); }

}  // namespace file_failure

}  // namespace veldmor
