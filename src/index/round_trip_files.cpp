/*
 * Builds the file names of the round trip from the work directory, holds what the run remembers
 * between its phases, and wraps the file calls they share. That memory sits in function-local
 * statics handed out by reference, so what one phase writes the next one reads, and nothing here
 * resets it. The read helpers turn a failure into false or an empty string, which a caller cannot
 * tell from differing or empty files.
 */
#include "index/round_trip_files.h"

#include "index/archive_check.h"
#include "index/index_header.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "text/program_message.h"

namespace veldmor {

std::string three_digits(int number) {
  std::string digits = std::to_string(number);
  constexpr std::size_t width = 3;
  // 7 gets 3 - 1 = 2 zeros and becomes "007"; 1000 stays whole, as the test keeps the unsigned
  // subtraction from wrapping.
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

bool archived_form(const SuiteSettings& settings) { return settings.index_mode > 1; }

void message(const std::string& text) { console_err(program_message(text)); }

bool exists_any(std::string_view path) { return stat_file(path).exists; }

bool same_bytes(std::string_view a, std::string_view b) {
  auto x = read_whole_file(a);
  auto y = read_whole_file(b);
  // Two files that cannot be read do not count as the same.
  return x && y && *x == *y;
}

std::string head_of(std::string_view path) {
  auto file = open_file(path, OpenMode::Read);
  if (!file) return "";
  std::string first;
  bool ok = read_file(*file, index_header_size, first);
  // Closed before the result is judged, so a failed read does not leave the file open.
  close_file(*file);
  return ok ? first : "";
}

std::string working_copy_path(const SuiteSettings& settings) { return settings.work_dir + std::string(working_copy_name); }

std::string set_aside_path(const SuiteSettings& settings, int number) {
  return settings.work_dir + std::string(set_aside_stem) + three_digits(number);
}

std::string keep_path(const SuiteSettings& settings) { return settings.work_dir + std::string(keep_name); }

MadeWorkingCopy& working_copy_made() {
  static MadeWorkingCopy made;
  return made;
}

std::optional<std::string>& unpacked_content() {
  static std::optional<std::string> content;
  return content;
}

std::optional<FileStamp>& unpacked_look() {
  static std::optional<FileStamp> look;
  return look;
}

std::optional<FileStamp>& target_look() {
  static std::optional<FileStamp> look;
  return look;
}

std::string dir_prefix_of(std::string_view path) { return std::string(directory_prefix(path)); }

std::optional<std::string> real_target(std::string_view path) { return link_followed_path(path); }

bool remove_or_say(std::string_view path, bool known_writable) {
  if (known_writable ? delete_writable_file(path) : delete_file(path)) return true;
  message("cannot remove " + last_file_error());
  return false;
}

std::string exit_status_text(int status) { return "exit status " + std::to_string(status); }

bool ends_with(std::string_view text, std::string_view end) {
  // The size test must come first: for a shorter text the subtraction would wrap and substr would
  // throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace veldmor
