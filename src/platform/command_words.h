// Words of a command line for the command interpreter: splitting a line at
// blanks and tabs, taking out the redirections (>F, >>F, <F, also with a
// blank after the sign; "NUL" in any case is the null device) and the
// operands of the built-in copy. Nothing here touches the system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldmor {

// Part of a word: literal text, or a path of the suite's form that is turned
// into a host path when the command runs. A path never splits its word and
// never becomes a redirection, whatever bytes it holds.
struct CommandPiece {
  std::string text;
  bool is_path = false;
};

// One word of a command line, made of pieces.
using CommandWord = std::vector<CommandPiece>;

CommandWord literal_word(std::string_view text);

// The word's text as written, pieces joined without conversion.
std::string word_text(const CommandWord& word);

// Splits a command line at blanks and tabs into words of literal text.
std::vector<CommandWord> split_command_words(std::string_view line);

// The words joined by single blanks, as written: for messages.
std::string command_text(const std::vector<CommandWord>& words);

// A command line with its redirections taken out.
struct CommandPlan {
  std::vector<CommandWord> args;        // the command word and its arguments
  std::optional<CommandWord> input;     // <F
  std::optional<CommandWord> output;    // >F or >>F
  bool append = false;                  // >>F
  std::string error;                    // not empty: the line cannot run
};

// Drops the words that are empty (a placeholder that expanded to nothing)
// and takes out the redirections. A redirection is recognised only at the
// start of a word that begins with literal text.
CommandPlan plan_command(const std::vector<CommandWord>& words);

// True for "NUL" in any case, the null device.
bool is_null_device(std::string_view name);

// Operands of the built-in copy: "SRC,DST" (one word, split at the first
// literal ',') or "SRC DST". None when they are not of either form.
struct CopyOperands {
  std::string from;
  std::string to;
};
std::optional<CopyOperands> copy_operands(const std::vector<CommandWord>& args);

}  // namespace veldmor
