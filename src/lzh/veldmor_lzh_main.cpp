#include <string>
#include <vector>

#include "lzh/lzh_tool.h"
#include "platform/program_exit.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  veldmor::exit_program(veldmor::run_lzh_tool(arguments));
}
