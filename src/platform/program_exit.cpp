// Ending the program. Kept in a unit of its own so that a harness which runs
// the readers in-process (the fuzz targets) can link its own exit_program in
// place of this one.
#include "platform/program_exit.h"

#include <cstdlib>

#include "platform/console.h"

namespace veldmor {

void exit_program(int code) {
  console_flush();
  std::exit(code);
}

}  // namespace veldmor
