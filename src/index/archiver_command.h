// Running the unpack and pack command lines. When the program a line names
// is the veldmor-lzh installed beside this program and the line redirects
// nothing, the archiver runs inside this process: the same code with the
// same arguments gives the same files, messages and exit code, without a
// process started for every file of a run. Any other program, or a line
// with a redirection, runs as a program of its own (run_command).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/command_words.h"

namespace veldmor {

// A command line for the archiver, looked at once: whether it runs inside.
struct ArchiverCommand {
  std::vector<CommandWord> words;
  // Our own archiver's arguments when the line runs it inside; none when
  // the line runs as a program of its own.
  std::optional<std::vector<std::string>> inside;
};

ArchiverCommand archiver_command(std::vector<CommandWord> words);

struct ArchiverRun {
  int status = 0;  // the exit status
  // It was this installation's veldmor-lzh, which flushes every file it
  // writes to the disk before it renames it into place.
  bool own_archiver = false;
};

ArchiverRun run_archiver_command(const ArchiverCommand& command);

// How many archiver lines this run has run as programs of their own so
// far. Such a program may have changed any file: what the run read of a
// file before it ran is read again. Our own archiver inside changes only
// what the file layer records, and is not counted.
unsigned long outside_runs();

}  // namespace veldmor
