// What each host does to start a program for the command interpreter
// (command.h); the words, the built-in copy and the messages are shared.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command.h"

namespace veldmor {

// The host's part: the host path of the program that the command word
// names, or none.
std::optional<std::string> find_program(std::string_view word);

// The host's part: runs `program`, found for the plan's first word (which is
// not the built-in copy), and returns its exit status.
int run_program(const CommandPlan& plan, std::string_view line, const std::string& program);

// "veldmor: LINE: WHAT" on standard error.
void report_command(std::string_view line, std::string_view what);

// The plan's arguments after the command word as the program gets them:
// literal text as written, paths in host form. None (after a report) when a
// path names no file on this host.
std::optional<std::vector<std::string>> host_arguments(const CommandPlan& plan, std::string_view line);

}  // namespace veldmor
