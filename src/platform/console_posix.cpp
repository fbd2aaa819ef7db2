/*
 * Passes console bytes through C stdio without conversion. Standard output is flushed before error
 * text and before input, so that prompts and messages appear in the order they were written.
 */
#include "platform/console.h"

#include <cstdio>

namespace veldmor {

void console_out(std::string_view sjis) {
  std::fwrite(sjis.data(), 1, sjis.size(), stdout);
}

void console_err(std::string_view sjis) {
  std::fflush(stdout);
  std::fwrite(sjis.data(), 1, sjis.size(), stderr);
}

void console_flush() {
  std::fflush(stdout);
  std::fflush(stderr);
}

ConsoleRead console_read_line(std::string& line, std::size_t max_bytes) {
  std::fflush(stdout);
  line.clear();
  int c = std::getchar();
  if (c == EOF) return ConsoleRead::EndOfInput;
  while (c != EOF && c != '\n') {
    // Bytes past the limit are still read, so that the next call starts on a new line.
    if (line.size() < max_bytes) line.push_back(static_cast<char>(c));
    c = std::getchar();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return ConsoleRead::Line;
}

}  // namespace veldmor
