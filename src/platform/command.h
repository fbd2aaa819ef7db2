// The command interpreter for the copy command and the archiver commands.
// Nothing is ever handed to a shell: a command line is split into words at
// blanks and tabs, redirections (>F, >>F, <F, also with a blank after the
// sign; "NUL" in any case is the null device) are taken out, and the first
// word is either the built-in "copy" or a program looked up on PATH that is
// started with the other words as its arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/command_words.h"

namespace veldmor {

// Exit status of a program that could not be started, or of a line that
// could not be run at all.
constexpr int command_not_run_status = 127;

// Runs the command and returns its exit status (0 for success). A program
// killed by a signal gives 128 plus the signal's number. A line that cannot
// run gives a clear message on standard error and a non-zero status. After
// an external program has run, the layer no longer trusts its cached
// directory listings (distrust_directory_cache), since the program may have
// created or removed files.
int run_command(const std::vector<CommandWord>& words);

// A line that starts a program and redirects nothing: the host path of the
// program found for its first word, and its arguments as the program would
// get them. None for the built-in copy, for a line with a redirection and
// for one that cannot run (run_command says why).
struct ProgramCall {
  std::string program;
  std::vector<std::string> args;
};
std::optional<ProgramCall> program_call(const std::vector<CommandWord>& words);

}  // namespace veldmor
