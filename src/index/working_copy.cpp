#include "index/working_copy.h"

#include <string>

#include "platform/console.h"

namespace veldmor {

std::optional<DosFile> open_index_file(const SuiteSettings& settings, std::string_view path) {
  (void)settings;  // the archived form (index_mode above 1) is not handled yet
  return open_file(path, OpenMode::ReadWrite);
}

bool close_index_file(const SuiteSettings& settings, DosFile* stream, std::string_view path) {
  (void)settings;
  if (stream != nullptr && !close_file(*stream)) {
    console_err("veldmor: " + std::string(path) + ": " + last_file_error() + "\n");
    return false;
  }
  return true;
}

}  // namespace veldmor
