#include <string>
#include <vector>

#include "driver/run_loop.h"
#include "platform/program_exit.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
  auto arguments = veldmor::program_arguments(argc, argv);
  if (!arguments) veldmor::exit_program(1);
  veldmor::exit_program(veldmor::run_veldmor(*arguments));
}
