// What each host does to start a program for the command interpreter
// (command.h); the words, the built-in copy and the messages are shared.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/command.h"

namespace veldmor {

// Runs the program of a planned command line (its first word is not the
// built-in copy) and returns its exit status.
int run_program(const CommandPlan& plan, std::string_view line);

// "veldmor: LINE: WHAT" on standard error.
void report_command(std::string_view line, std::string_view what);

// The argument as the program gets it: literal text as written, paths in
// host form; none (with the path in `failed_path`) when a path names no
// file on this host.
std::optional<std::string> host_argument(const CommandWord& word, std::string& failed_path);

}  // namespace veldmor
