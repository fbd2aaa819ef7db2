#include <string>
#include <vector>

#include "lzh/lzh_tool.h"
#include "platform/program_arguments.h"

// The console flushes its pending output when the process exits.
int main(int argc, char** argv) {
  auto arguments = veldmor::program_arguments(argc, argv, "veldmor-lzh");
  if (!arguments) return 1;
  return veldmor::run_lzh_tool(*arguments);
}
