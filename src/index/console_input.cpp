#include "index/console_input.h"

#include "platform/console.h"
#include "text/sjis.h"

namespace veldmor {

namespace {
// Standard input does not come back once it has ended; no read after that
// waits for it again.
bool input_ended = false;

bool read_line(std::string& line) {
  line.clear();
  if (input_ended) return false;
  if (console_read_line(line, console_line_limit) == ConsoleRead::EndOfInput) {
    input_ended = true;
    line.clear();
    return false;
  }
  // A NUL ends the text typed: what follows it is neither shown nor stored.
  if (std::size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
  return true;
}
}  // namespace

std::string read_console_line() {
  std::string line;
  read_line(line);
  return line;
}

std::string read_item_choice() {
  std::string line;
  if (!read_line(line)) return "0";
  return line;
}

bool is_yes_answer(std::string_view line) {
  return !line.empty() && ascii_upper(line.front()) == 'Y';
}

}  // namespace veldmor
