#include "platform/program_arguments.h"

namespace veldmor {

std::optional<std::vector<std::string>> program_arguments(int argc, char** argv, std::string_view) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool arguments_keep_wild_cards() { return false; }

}  // namespace veldmor
