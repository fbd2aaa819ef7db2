// The command interpreter for the copy command and the archiver commands.
// Nothing is ever handed to a shell: a command line is split into words at
// blanks and tabs, redirections (>F, >>F, <F, also with a blank after the
// sign; "NUL" in any case is the null device) are taken out, and the first
// word is either the built-in "copy" or a program looked up on PATH that is
// started with the other words as its arguments.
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
CommandWord path_word(std::string_view path);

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

// Exit status of a program that could not be started, or of a line that
// could not be run at all.
constexpr int command_not_run_status = 127;

// Runs the command and returns its exit status (0 for success). A program
// killed by a signal gives 128 plus the signal's number. A line that cannot
// run gives a clear message on standard error and a non-zero status. After
// an external program has run, the layer forgets its cached directory
// listings, since the program may have created or removed files.
int run_command(const std::vector<CommandWord>& words);
int run_command_line(std::string_view line);

}  // namespace veldmor
