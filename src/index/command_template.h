// The archiver command templates of QORV.CFG and the paths they name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/command_words.h"

namespace veldmor {

// Which template: its second placeholder is "$d" (the work directory) for
// the unpack command and "$f" (the working copy) for the pack command.
enum class TemplateUse { Unpack, Pack };

// One pass over the template: "$z" gives the archive path, "$d" or "$f" (by
// use) the second value, each with ".\" in front when it begins with '-',
// so that no archiver takes it for a switch; placeholders are lower case
// only; any other character, a '$' before anything else or at the end
// included, is copied and the scan moves on by one. The command line as
// text, for messages.
std::string expand_command_template(std::string_view command_template, TemplateUse use,
                                    std::string_view archive_path, std::string_view second_value);

// The same expansion done word by word: the template is split at blanks
// and tabs first, and each placeholder becomes a path piece inside its word,
// so no value can split a word or add a redirection. A word that expands to
// nothing is dropped when the command runs.
std::vector<CommandWord> expand_command_words(std::string_view command_template, TemplateUse use,
                                              std::string_view archive_path,
                                              std::string_view second_value);

// A template with no word at all (the key is empty or blank in QORV.CFG):
// there is no command to run.
bool template_is_empty(std::string_view command_template);

// Why a file cannot go through an empty template: names the key of
// QORV.CFG that gives it ("ut" for the unpack command, "pt" for the pack).
std::string empty_template_problem(TemplateUse use);

// The target split into drive, directory, name and extension and merged
// again with nothing cut, "." standing for a missing extension: "ABC" gives
// "ABC.", which names the same file.
std::string build_archive_path(std::string_view target_path);

}  // namespace veldmor
