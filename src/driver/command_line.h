// The command line: "VELDMOR [-t] <target index file>...".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldmor {

struct CommandLine {
  // No argument at all, or -? met in the option scan: the usage text ends
  // the run.
  bool show_usage = false;
  std::uint16_t auto_title = 0;
  // --list: every matching file is read and described in one line; nothing
  // is written and nothing asked.
  bool list_only = false;
  // The first target exactly as typed, then every further argument after it
  // that is not an option (the shell has expanded the wild cards). Empty
  // when every argument was an option.
  std::vector<std::string> targets;
};

// An argument that begins with '-' is an option. One that begins with '/'
// is an option only when it is one or two bytes long, since a longer one is
// an absolute path on this host.
bool is_option_argument(const std::string& argument);

// `arguments` are those after the program's name.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

}  // namespace veldmor
