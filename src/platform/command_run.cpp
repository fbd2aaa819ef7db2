// Running a command line: the plan, the built-in copy and the messages,
// the same on every host; the start of a program is the host's
// (run_program).
#include "platform/command.h"

#include <map>
#include <utility>

#include "platform/command_program.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/environment.h"
#include "platform/held_file_bytes.h"
#include "platform/host_path.h"
#include "text/program_message.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr int builtin_failed_status = 1;

int run_copy(const CommandPlan& plan, std::string_view line) {
  auto operands = copy_operands(plan.args);
  if (!operands) {
    report_command(line, "copy needs a source and a destination");
    return builtin_failed_status;
  }
  if (!copy_file(operands->from, operands->to)) {
    report_command(line, "copy failed: " + last_file_error());
    return builtin_failed_status;
  }
  return 0;
}

}  // namespace

void report_command(std::string_view line, std::string_view what) {
  console_err(program_message(std::string(line) + ": " + std::string(what)));
}

namespace {

// The arguments after the command word, paths in host form; none when a
// path names no file on this host (`bad` is then that path).
std::optional<std::vector<std::string>> converted_arguments(const CommandPlan& plan, std::string& bad) {
  std::vector<std::string> args;
  for (std::size_t i = 1; i < plan.args.size(); ++i) {
    std::string arg;
    for (const CommandPiece& piece : plan.args[i]) {
      if (!piece.is_path || piece.text.empty()) {
        arg += piece.text;
        continue;
      }
      auto host = host_path(piece.text);
      if (!host) {
        bad = piece.text;
        return std::nullopt;
      }
      arg += *host;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace

std::optional<std::vector<std::string>> host_arguments(const CommandPlan& plan, std::string_view line) {
  std::string bad;
  auto args = converted_arguments(plan, bad);
  if (!args) report_command(line, "the path \"" + bad + "\" names no file on this host");
  return args;
}

namespace {

// The program a word names, looked up along PATH once for each PATH: a run
// asks for the same archiver for every file, and each look walks PATH.
const std::optional<std::string>& program_for(const std::string& word) {
  static std::map<std::pair<std::string, std::string>, std::optional<std::string>> found;
  auto key = std::make_pair(get_environment("PATH").value_or(""), word);
  auto it = found.find(key);
  if (it == found.end()) it = found.emplace(std::move(key), find_program(word)).first;
  return it->second;
}

}  // namespace

std::optional<ProgramCall> program_call(const std::vector<CommandWord>& words) {
  CommandPlan plan = plan_command(words);
  if (!plan.error.empty() || plan.input || plan.output) return std::nullopt;
  std::string program_word = word_text(plan.args.front());
  if (equals_ascii_nocase(program_word, "copy")) return std::nullopt;
  const auto& program = program_for(program_word);
  if (!program) return std::nullopt;
  std::string bad;
  auto args = converted_arguments(plan, bad);
  if (!args) return std::nullopt;
  return ProgramCall{*program, std::move(*args)};
}

int run_command(const std::vector<CommandWord>& words) {
  std::string line = command_text(words);
  CommandPlan plan = plan_command(words);
  if (!plan.error.empty()) {
    report_command(line, plan.error);
    return command_not_run_status;
  }
  std::string program_word = word_text(plan.args.front());
  if (equals_ascii_nocase(program_word, "copy")) return run_copy(plan, line);
  auto program = find_program(program_word);
  if (!program) {
    report_command(line, "cannot run \"" + program_word + "\": no such program on PATH");
    return command_not_run_status;
  }
  int status = run_program(plan, line, *program);
  // The program may have changed any file, also in place.
  forget_all_held_file_bytes();
  return status;
}

}  // namespace veldmor
