#include <string>
#include <vector>

#include "driver/run_loop.h"
#include "platform/program_exit.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  veldmor::exit_program(veldmor::run_veldmor(arguments));
}
