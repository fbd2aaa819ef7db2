// Running the unpack and pack command lines. When the program a line names
// is the veldmor-lzh installed beside this program and the line redirects
// nothing, the archiver runs inside this process: the same code with the
// same arguments gives the same files, messages and exit code, without a
// process started for every file of a run. Any other program, or a line
// with a redirection, runs as a program of its own (run_command).
#pragma once

#include <vector>

#include "platform/command_words.h"

namespace veldmor {

struct ArchiverRun {
  int status = 0;  // the exit status
  // It was this installation's veldmor-lzh, which flushes every file it
  // writes to the disk before it renames it into place.
  bool own_archiver = false;
};

ArchiverRun run_archiver_command(const std::vector<CommandWord>& words);

// Whether run_archiver_command would run the line inside this process.
bool archiver_runs_inside(const std::vector<CommandWord>& words);

}  // namespace veldmor
