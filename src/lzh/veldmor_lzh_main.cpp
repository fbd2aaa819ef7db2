#include <string>
#include <vector>

#include "lzh/lzh_tool.h"
#include "platform/program_arguments.h"

// The console flushes its pending output when the process exits.
int main(int argc, char** argv) {
  auto arguments = veldmor::program_arguments(argc, argv, "veldmor-lzh", veldmor::ArgumentForm::HostNames);
  // An argument that cannot be taken is a wrong command line.
  if (!arguments) return veldmor::lzh_exit_usage;
  return veldmor::run_lzh_tool(*arguments);
}
