// The whole run: title, command line, installation, configuration, and the
// loop over every file that matches the targets.
#pragma once

#include <string>
#include <vector>

namespace veldmor {

// Exit codes.
constexpr int exit_done = 0;          // the loop has ended, whatever the single files gave
constexpr int exit_stopped = 1;       // usage shown, installation missing, configuration refused, a
                                      // directory in use by another run
constexpr int exit_store_failed = 2;  // at least one file could not be worked on or stored as confirmed
constexpr int exit_listing_incomplete = 2;  // a listing: at least one file could not be read

// `arguments` are those after the program's name. Returns the exit code.
int run_veldmor(const std::vector<std::string>& arguments);

}  // namespace veldmor
