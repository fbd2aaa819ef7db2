#include "index/archiver_command.h"

#include <map>
#include <optional>
#include <string>

#include "lzh/lzh_tool.h"
#include "platform/command.h"
#include "platform/fault_hook.h"
#include "platform/host_path.h"
#include "platform/program_file.h"

namespace veldmor {

namespace {

constexpr std::string_view own_archiver = "veldmor-lzh";

// Looked up once a run: the installation does not move while it runs.
const std::optional<std::string>& installed_archiver() {
  static const std::optional<std::string> path = installed_program(own_archiver);
  return path;
}

// Whether the program file at `program` is the installed archiver, looked
// at once a run for each program file, as the lines of a run name the same
// program for every file.
bool is_installed_archiver(const std::string& program, const std::string& own) {
  static std::map<std::string, bool> known;
  auto it = known.find(program);
  if (it == known.end()) it = known.emplace(program, same_file(program, own)).first;
  return it->second;
}

unsigned long outside_run_count = 0;

}  // namespace

unsigned long outside_runs() { return outside_run_count; }

ArchiverCommand archiver_command(std::vector<CommandWord> words) {
  ArchiverCommand command{std::move(words), std::nullopt};
  const auto& own = installed_archiver();
  if (!own) return command;
  auto call = program_call(command.words);
  if (call && is_installed_archiver(call->program, *own)) command.inside = std::move(call->args);
  return command;
}

ArchiverRun run_archiver_command(const ArchiverCommand& command) {
  if (command.inside) {
    // Counted as a program start, as when it runs on its own.
    fault_point("running");
    // Every file it writes, renames or removes goes through the file layer,
    // which keeps the cached listings up to date: they stay trusted.
    int status = run_lzh_tool(*command.inside);
    return {status, true};
  }
  ++outside_run_count;
  return {run_command(command.words), false};
}

}  // namespace veldmor
