// Ending the program.
#pragma once

namespace veldmor {

// Flushes the console and ends the program with the exit code.
[[noreturn]] void exit_program(int code);

}  // namespace veldmor
