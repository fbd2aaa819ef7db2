/*
 * Builds a message in one string, reserving room for the prefix, the text and the line end before
 * appending them.
 */
#include "text/program_message.h"

namespace veldmor {

namespace {
constexpr std::string_view program_prefix = "veldmor: ";
}  // namespace

std::string program_message(std::string_view text) {
  std::string message;
  message.reserve(program_prefix.size() + text.size() + 1);
  message += program_prefix;
  message += text;
  message += '\n';
  return message;
}

}  // namespace veldmor
