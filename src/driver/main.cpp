#include <string>
#include <vector>

#include "driver/run_loop.h"
#include "platform/program_arguments.h"

// The console flushes its pending output when the process exits.
int main(int argc, char** argv) {
  auto arguments = veldmor::program_arguments(argc, argv, "veldmor", veldmor::ArgumentForm::Typed);
  if (!arguments) return 1;
  return veldmor::run_veldmor(*arguments);
}
