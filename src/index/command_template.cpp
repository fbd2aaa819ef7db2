#include "index/command_template.h"

#include "platform/dos_path.h"

namespace veldmor {

namespace {

constexpr char placeholder_sign = '$';
constexpr char archive_letter = 'z';

char second_letter(TemplateUse use) { return use == TemplateUse::Unpack ? 'd' : 'f'; }

// A path that begins with '-' (a DOS name may, and a wild card finds it)
// would be read as a switch by an archiver, ours among them: it is named
// through the current directory instead, ".\-A.IDX".
std::string as_operand(std::string_view path) {
  if (!path.empty() && path.front() == '-') return ".\\" + std::string(path);
  return std::string(path);
}

// The one pass over a piece of template text, calling `literal` for each
// copied character and `value` for each placeholder.
template <typename Literal, typename Value>
void scan_template(std::string_view text, TemplateUse use, Literal literal, Value value) {
  char second = second_letter(use);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == placeholder_sign && i + 1 < text.size()) {
      char next = text[i + 1];
      if (next == archive_letter || next == second) {
        value(next == archive_letter);
        i += 2;
        continue;
      }
    }
    literal(text[i]);
    ++i;
  }
}

}  // namespace

std::string expand_command_template(std::string_view command_template, TemplateUse use,
                                    std::string_view archive_path, std::string_view second_value) {
  const std::string archive = as_operand(archive_path), second = as_operand(second_value);
  std::string line;
  scan_template(
      command_template, use, [&](char c) { line += c; },
      [&](bool is_archive) { line += is_archive ? archive : second; });
  return line;
}

std::vector<CommandWord> expand_command_words(std::string_view command_template, TemplateUse use,
                                              std::string_view archive_path,
                                              std::string_view second_value) {
  const std::string archive = as_operand(archive_path), second = as_operand(second_value);
  std::vector<CommandWord> words;
  for (const CommandWord& template_word : split_command_words(command_template)) {
    CommandWord word;
    scan_template(
        word_text(template_word), use,
        [&](char c) {
          if (word.empty() || word.back().is_path) word.push_back(CommandPiece{"", false});
          word.back().text += c;
        },
        [&](bool is_archive) {
          word.push_back(CommandPiece{is_archive ? archive : second, true});
        });
    words.push_back(std::move(word));
  }
  return words;
}

bool template_is_empty(std::string_view command_template) {
  return split_command_words(command_template).empty();
}

std::string empty_template_problem(TemplateUse use) {
  return use == TemplateUse::Unpack ? "the unpack command is empty (key \"ut\" of [OPTION] in QORV.CFG)"
                                    : "the pack command is empty (key \"pt\" of [OPTION] in QORV.CFG)";
}

std::string build_archive_path(std::string_view target_path) {
  PathParts parts = split_path_whole(target_path);
  if (parts.ext.empty()) parts.ext.assign(1, '.');
  return merge_dos_path(parts);
}

}  // namespace veldmor
