#include <string>
#include <vector>

#include "lzh/lzh_tool.h"

// The console flushes its pending output when the process exits.
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return veldmor::run_lzh_tool(arguments);
}
