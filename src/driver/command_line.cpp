#include "driver/command_line.h"

#include "text/sjis.h"

namespace veldmor {

namespace {
// A '/' argument longer than this is a path, not an option.
constexpr std::size_t slash_option_max_length = 2;
// Ends the options: every argument after it is a target, so that file names
// beginning with '-' (as the shell expands *.IDX) are never taken for
// options.
constexpr std::string_view end_of_options = "--";
constexpr std::string_view list_option = "--list";
}  // namespace

bool is_option_argument(const std::string& argument) {
  if (argument.empty()) return false;
  if (argument[0] == '-') return true;
  return argument[0] == '/' && argument.size() <= slash_option_max_length;
}

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) {
    line.show_usage = true;
    return line;
  }
  std::size_t i = 0;
  // Option scan: only the second byte counts, in upper case; "-" or "/"
  // alone and any unknown letter are accepted without effect.
  bool options_ended = false;
  for (; i < arguments.size() && is_option_argument(arguments[i]); ++i) {
    if (arguments[i] == end_of_options) {
      options_ended = true;
      ++i;
      break;
    }
    if (arguments[i] == list_option) {
      line.list_only = true;
      continue;
    }
    if (arguments[i].size() < 2) continue;
    char letter = ascii_upper(arguments[i][1]);
    if (letter == '?') {
      line.show_usage = true;
      return line;
    }
    if (letter == 'T') line.auto_title = 1;
  }
  if (i == arguments.size()) return line;
  line.targets.push_back(arguments[i]);
  // After the target, options are ignored; every other argument is one more
  // target.
  for (++i; i < arguments.size(); ++i) {
    if (arguments[i] == end_of_options && !options_ended) {
      options_ended = true;
      continue;
    }
    if (options_ended || !is_option_argument(arguments[i])) line.targets.push_back(arguments[i]);
  }
  return line;
}

}  // namespace veldmor
