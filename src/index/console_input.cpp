#include "index/console_input.h"

#include "platform/console.h"
#include "text/sjis.h"

namespace veldmor {

namespace {
// Standard input does not come back once it has ended; no read after that
// waits for it again.
bool input_ended = false;

// The question of a prompt: its last line.
std::string_view question_of(std::string_view prompt) {
  std::size_t end = prompt.rfind('\n');
  return end == std::string_view::npos ? prompt : prompt.substr(end + 1);
}

bool read_line(std::string& line, std::string_view prompt) {
  console_out(prompt);
  line.clear();
  if (input_ended) return false;
  if (console_read_line(line, console_line_limit, question_of(prompt)) == ConsoleRead::EndOfInput) {
    input_ended = true;
    line.clear();
    return false;
  }
  // A NUL ends the text typed: what follows it is neither shown nor stored.
  if (std::size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
  return true;
}
}  // namespace

std::string read_console_line(std::string_view prompt) {
  std::string line;
  read_line(line, prompt);
  return line;
}

std::string read_item_choice(std::string_view prompt) {
  std::string line;
  if (!read_line(line, prompt)) return "0";
  return line;
}

bool is_yes_answer(std::string_view line) {
  return !line.empty() && ascii_upper(line.front()) == 'Y';
}

}  // namespace veldmor
