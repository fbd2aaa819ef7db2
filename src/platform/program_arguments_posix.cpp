/*
 * Gives argv as it came, bytes unconverted, without the program's name.
 */
#include "platform/program_arguments.h"

namespace veldmor {

std::optional<std::vector<std::string>> program_arguments(int argc, char** argv, std::string_view) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace veldmor
