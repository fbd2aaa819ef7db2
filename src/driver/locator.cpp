#include "driver/locator.h"

#include <string_view>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/environment.h"
#include "platform/host_path.h"
#include "text/program_message.h"

namespace veldmor {

namespace {

constexpr std::string_view program_file = "QORV.EXE";
constexpr std::string_view config_file = "QORV.CFG";

// The directory with a separator at its end, so that a file name can follow.
// A last byte of '\' (0x5C, even as the second byte of a double-byte
// character) or '/' already is one. Otherwise a directory in DOS form (a
// drive, or a '\' inside) gets '\', a host directory '/'.
std::string with_separator(std::string_view dir) {
  std::string out(dir);
  if (out.empty()) return out;
  char last = out.back();
  if (last == '\\' || last == '/') return out;
  bool dos_form = out.find('\\') != std::string::npos || (out.size() >= 2 && out[1] == ':');
  out += dos_form ? '\\' : '/';
  return out;
}

// The directory decides once it holds QORV.EXE: its QORV.CFG, or none.
std::optional<std::string> config_beside_program(const std::string& dir_prefix) {
  if (normal_file_exists(dir_prefix + std::string(config_file))) {
    return dir_prefix + std::string(config_file);
  }
  return std::nullopt;
}

// PATH is a host list: an entry written as the old PC's folder (C:\QORV,
// with C mapped to a copy) names this PC's folder on Windows. When no entry
// holds QORV.EXE and one's reading through VELDMOR_DRIVES does, the user is
// told which.
void tell_of_the_copys_installation(std::string_view entry, const std::string& prefix) {
  auto copy = suite_reading_of(prefix + std::string(program_file));
  if (!copy || !normal_file_exists(*copy)) return;
  console_err(program_message("PATH entry " + std::string(entry) + " holds no QORV.EXE; PATH names folders of " +
                              "this PC, not ones through VELDMOR_DRIVES: the copy's " + *copy + " is there"));
}

}  // namespace

std::optional<std::string> locate_installation() {
  if (normal_file_exists(program_file)) {
    if (!normal_file_exists(config_file)) return std::nullopt;
    return current_directory_prefix() + std::string(config_file);
  }
  auto path = get_environment("PATH");
  if (!path) return std::nullopt;
  const char separator = path_list_separator();
  std::string_view rest = *path;
  while (true) {
    std::size_t end = rest.find(separator);
    std::string_view entry = path_entry_directory(rest.substr(0, end));
    // An empty entry names no directory and is passed over.
    if (!entry.empty()) {
      std::string prefix = with_separator(entry);
      if (normal_file_exists(prefix + std::string(program_file))) {
        return config_beside_program(prefix);
      }
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // Found nowhere: a second pass only for the message.
  rest = *path;
  while (true) {
    std::size_t end = rest.find(separator);
    std::string_view entry = path_entry_directory(rest.substr(0, end));
    if (!entry.empty()) tell_of_the_copys_installation(entry, with_separator(entry));
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace veldmor
