// Splitting command lines into words and taking out redirections; nothing
// here touches the system.
#include "platform/command_words.h"

#include "text/char_class.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

// A word without pieces counts as empty too.
bool word_is_empty(const CommandWord& word) {
  for (const CommandPiece& piece : word) {
    if (!piece.text.empty()) return false;
  }
  return true;
}

// The word without its first `count` bytes, which belong to a leading text
// piece.
CommandWord drop_leading(const CommandWord& word, std::size_t count) {
  CommandWord rest = word;
  rest.front().text.erase(0, count);
  // With ">" before a path piece, the used-up text piece goes and the path leads the word. A lone
  // ">" leaves no piece at all, which tells plan_command to look for the name in the next word.
  if (rest.front().text.empty()) rest.erase(rest.begin());
  return rest;
}

}  // namespace

CommandWord literal_word(std::string_view text) { return {CommandPiece{std::string(text), false}}; }

std::string word_text(const CommandWord& word) {
  std::string text;
  for (const CommandPiece& piece : word) text += piece.text;
  return text;
}

std::vector<CommandWord> split_command_words(std::string_view line) {
  std::vector<CommandWord> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    // Blanks at the end of the line leave start equal to i, and no word is added.
    if (i > start) words.push_back(literal_word(line.substr(start, i - start)));
  }
  return words;
}

std::string command_text(const std::vector<CommandWord>& words) {
  std::string text;
  for (const CommandWord& word : words) {
    if (!text.empty()) text += ' ';
    text += word_text(word);
  }
  return text;
}

bool is_null_device(std::string_view name) { return equals_ascii_nocase(name, "NUL"); }

CommandPlan plan_command(const std::vector<CommandWord>& words) {
  CommandPlan plan;
  std::vector<CommandWord> kept;
  for (const CommandWord& word : words) {
    // Each word kept has at least one piece, which front() below relies on.
    if (!word_is_empty(word)) kept.push_back(word);
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const CommandWord& word = kept[i];
    const CommandPiece& first = word.front();
    bool redirect = !first.is_path && !first.text.empty() &&
                    (first.text[0] == '>' || first.text[0] == '<');
    if (!redirect) {
      plan.args.push_back(word);
      continue;
    }
    bool is_input = first.text[0] == '<';
    bool append = !is_input && first.text.size() >= 2 && first.text[1] == '>';
    // For ">>log" the sign takes 2 bytes, leaving "log" with append set; for ">log" it takes 1.
    std::size_t sign_size = append ? 2 : 1;
    CommandWord target = drop_leading(word, sign_size);
    if (target.empty()) {
      if (i + 1 >= kept.size()) {
        plan.error = "redirection \"" + first.text.substr(0, sign_size) + "\" without a file name";
        return plan;
      }
      // The next word is taken as the name whatever it begins with, and stepping i keeps it out of
      // the arguments.
      target = kept[++i];
    }
    if (is_input) {
      plan.input = target;
    } else {
      // A later redirection of the same direction replaces the earlier one, its append mode
      // included.
      plan.output = target;
      plan.append = append;
    }
  }
  // A line such as ">out" has no command word; the error stops callers before they take
  // args.front().
  if (plan.args.empty()) plan.error = "no command";
  return plan;
}

std::optional<CopyOperands> copy_operands(const std::vector<CommandWord>& args) {
  // args[0] is the word "copy".
  if (args.size() == 3) return CopyOperands{word_text(args[1]), word_text(args[2])};
  if (args.size() != 2) return std::nullopt;
  const CommandWord& word = args[1];
  CopyOperands operands;
  bool split = false;
  for (const CommandPiece& piece : word) {
    std::string& side = split ? operands.to : operands.from;
    // Only the first comma in literal text splits: "a,b,c" gives "a" and "b,c", and a comma inside
    // a path piece stays part of the name.
    std::size_t comma = piece.is_path || split ? std::string::npos : piece.text.find(',');
    if (comma == std::string::npos) {
      side += piece.text;
      continue;
    }
    side += piece.text.substr(0, comma);
    operands.to += piece.text.substr(comma + 1);
    split = true;
  }
  // Forms with one side missing, such as "a," or ",b", are refused.
  if (!split || operands.from.empty() || operands.to.empty()) return std::nullopt;
  return operands;
}

}  // namespace veldmor
