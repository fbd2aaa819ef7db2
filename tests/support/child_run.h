// Runs a piece of the program in a child process: the test program started
// again with the name of a body of its own, arguments, and bytes on standard
// input, capturing what the child writes. The same on every host; the child
// is a fresh process, so its console chooses its encoding and its directory
// listings are read anew.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace veldmor::test {

using ChildResult = RunResult;

// A body reports through its exit code, its output and files; it must not
// use test assertions.
using ChildBody = int (*)(const std::vector<std::string>& args);

// Registers a body under a name, at static initialisation:
//   const bool registered = test::register_child_body("editor", &editor_child);
bool register_child_body(const char* name, ChildBody body);

// Runs the body `name` with `args` in a child of the test program, with
// `options` (directory, environment, standard input) as run_program takes
// them; VELDMOR_CONSOLE is "sjis" unless set or unset there.
ChildResult run_in_child(const std::string& name, const std::vector<std::string>& args,
                         const RunOptions& options = {});

// For the test program's main: when its command line names a body, runs it
// and gives its exit code.
std::optional<int> run_child_body(int argc, char** argv);

}  // namespace veldmor::test
