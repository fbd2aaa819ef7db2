#include "driver/run_loop.h"

#include <algorithm>

#include "comms/craft_dat.h"
#include "config/config_loader.h"
#include "config/suite_settings.h"
#include "driver/command_line.h"
#include "driver/driver_texts.h"
#include "driver/locator.h"
#include "index/index_editor.h"
#include "index/index_listing.h"
#include "index/work_dir_lock.h"
#include "index/stopped_run_leftovers.h"
#include "index/working_copy.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/dos_search.h"
#include "platform/dos_wildcard.h"
#include "platform/drive_map.h"
#include "platform/host_path.h"
#include "text/program_message.h"

namespace veldmor {

namespace {

// A target is a host path: one written as the old PC's (C:\QORV\LOG\*.IDX,
// with C mapped to a copy) names this PC's folder on Windows. When it
// matches nothing there and its reading through VELDMOR_DRIVES would, the
// user is told so on standard error; the run goes on as for any target that
// matches nothing.
void tell_of_the_copys_target(const std::string& target) {
  auto copy = suite_reading_of(target);
  if (!copy || find_normal_files(*copy).names.empty()) return;
  console_err(program_message(target + " matches no file; a target names a folder of this PC, " +
                              "not one through VELDMOR_DRIVES: the copy's " + *copy + " does"));
}

// What became of one file.
enum class FileOutcome { Done, NotIndexFile, Failed };

// Works on one file that the search found. `open_path` is where it was
// found; settings.target_path is already its bare name. A file that the run
// could not work on is a failure; one that is no index file, or that may
// not be opened as the edit needs (read-only, held by another program), is
// rejected, and the left working copy met as a target is set aside.
FileOutcome work_on_file(SuiteSettings& settings, CraftDatState& craft_state, const std::string& open_path) {
  read_craft_dat(settings, craft_state);
  OpenRefusal refusal = OpenRefusal::Failed;
  auto stream = open_index_file(settings, open_path, &refusal);
  if (!stream) {
    switch (refusal) {
      case OpenRefusal::NotIndexFile:
      case OpenRefusal::Inaccessible:
        return FileOutcome::NotIndexFile;
      case OpenRefusal::NotWorkedOn:
        return FileOutcome::Done;
      case OpenRefusal::Failed:
        return FileOutcome::Failed;
    }
  }
  switch (edit_index_header(settings, *stream, open_path)) {
    case EditResult::NotIndexFile:
      return FileOutcome::NotIndexFile;
    case EditResult::StoreFailed:
      return FileOutcome::Failed;
    case EditResult::Done:
      break;
  }
  return FileOutcome::Done;
}

// The directories of the targets, where the run writes (or, listing, reads).
std::vector<std::string> target_directories(const std::vector<std::string>& targets) {
  std::vector<std::string> dirs;
  for (const std::string& target : targets) {
    if (target.empty()) continue;
    PathParts where = split_path_whole(target);
    dirs.push_back(where.drive + where.dir);
  }
  return dirs;
}

}  // namespace

int run_veldmor(const std::vector<std::string>& arguments) {
  console_out(title_text);
  CommandLine line = parse_command_line(arguments);
  if (line.show_usage) {
    console_out(usage_text);
    return exit_stopped;
  }

  SuiteSettings settings;
  settings.auto_title = line.auto_title;
  if (!line.targets.empty()) settings.target_path = line.targets.front();

  auto config_path = locate_installation();
  if (!config_path) {
    console_out(program_message(installation_missing_text));
    return exit_stopped;
  }
  console_out(reading_config_text);
  // [MES_MAX], [APPLY] and [HPATIO] match their patterns against the first
  // target as typed here, and against each further one when its turn comes.
  LoadedConfig config;
  if (auto refusal = load_suite_config(settings, config_path, &config)) {
    console_err(*refusal);
    return exit_stopped;
  }
  // The work directory is a suite path: its files go through VELDMOR_DRIVES.
  note_suite_directory(settings.work_dir);
  // Every directory the run writes in is this run's before anything is
  // touched: the targets' and, in the archived form, the work directory. A
  // listing takes none of them, so that it never makes a run wait: it reads
  // what a run replaces by renaming, or writes in one piece, and holds the
  // work directory only while it unpacks a file there.
  if (!line.list_only && !hold_run_directories(settings, target_directories(line.targets))) return exit_stopped;
  // While this run waited for the locks, another run may have changed the
  // directories it had already looked at (the installation search reads
  // the current one): what it knows of them is checked again.
  distrust_directory_cache();

  CraftDatState craft_state;
  bool store_failed = false;
  std::size_t unread = 0;  // files a listing could not read
  for (const std::string& target : line.targets) {
    // An empty target names no file.
    if (target.empty()) continue;
    // Each target is a target as typed (the shell gives every name it
    // expanded as one): its own rules decide the kind each file it finds
    // starts from.
    match_target_rules(settings, config, target);
    start_next_target(craft_state);
    // A listing changes nothing, so what a stopped run left is settled by
    // the next run that edits.
    if (!line.list_only) {
      PathParts where = split_path_whole(target);
      prepare_directory(settings, where.drive + where.dir);
    }
    FoundFiles found = find_normal_files(target);
    // A file that a stopped pack left only as its backup is met by the next
    // editing run, which puts it back first: a listing shows it too.
    if (line.list_only) {
      PathParts where = split_path_whole(target);
      std::vector<std::string> backed_up = names_only_in_backups(settings, found.dir_prefix);
      for (const std::string& name : backed_up) {
        if (match_dos_wildcard(name, where.name + where.ext)) found.names.push_back(name);
      }
      std::sort(found.names.begin(), found.names.end());
    }
    // A target that matches nothing says nothing, but one whose directory
    // is not there is a mistyped path, which the user is told.
    if (found.dir_unreadable) {
      console_err(program_message(target + ": the directory " + found.dir_prefix + " cannot be read"));
    }
    if (found.names.empty()) tell_of_the_copys_target(target);
    for (const std::string& name : found.names) {
      settings.target_path = name;
      if (line.list_only) {
        read_craft_dat(settings, craft_state);
        bool not_read = false;
        console_out(list_index_file(settings, found.dir_prefix + name, line.auto_title != 0, &not_read));
        if (not_read) ++unread;
        continue;
      }
      FileOutcome outcome = work_on_file(settings, craft_state, found.dir_prefix + name);
      if (outcome == FileOutcome::NotIndexFile) {
        console_out(not_index_file_message(settings.target_path));
      } else if (outcome == FileOutcome::Failed) {
        store_failed = true;
      }
    }
  }
  release_work_dir();
  if (unread > 0) {
    console_err(program_message("the listing is incomplete: " + std::to_string(unread) +
                                (unread == 1 ? " file" : " files") + " could not be read (the lines that say " +
                                "\"cannot be read\"; the reasons are above)"));
    return exit_listing_incomplete;
  }
  return store_failed ? exit_store_failed : exit_done;
}

}  // namespace veldmor
