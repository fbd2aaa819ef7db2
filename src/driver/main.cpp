#include <string>
#include <vector>

#include "driver/run_loop.h"

// The console flushes its pending output when the process exits.
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return veldmor::run_veldmor(arguments);
}
