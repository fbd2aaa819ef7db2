#include "index/stopped_run_leftovers.h"

#include <set>

#include "index/archive_check.h"
#include "lzh/backup_name.h"
#include "index/index_header.h"
#include "index/round_trip_files.h"
#include "lzh/lzh_tool.h"
#include "platform/dir_entries.h"
#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/durable_files.h"
#include "platform/host_path.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

// Puts a backup left by a stopped run back as its target.
bool put_back(const std::string& backup, const std::string& target) {
  if (!rename_file(backup, target)) {
    message("cannot put " + backup + " back as " + target + ": " + last_file_error());
    return false;
  }
  message("put back " + target + " from " + backup + ", left by a run that was stopped");
  return true;
}

// Removes a backup left by a stopped run whose content is not needed, as
// `target` holds what is to stay; `why` ends the message that says so. The
// stopped run may not have flushed the target (another archiver's, or a
// copy that stood in for the pack), so it is put on the disk first.
bool remove_left_backup(const std::string& backup, const std::string& target, const std::string& why) {
  std::string error;
  if (!sync_path(target, &error) || !sync_directory_of(target, &error)) {
    message("cannot flush " + error + "; " + backup + ", left by a run that was stopped, is kept and " + target +
            " is skipped");
    return false;
  }
  if (!remove_or_say(backup)) return false;
  message("removed " + backup + ", left by a run that was stopped" + why);
  return true;
}

// The first name NAME.001 to NAME.999 beside the file that is free, or empty.
std::string free_name_beside(std::string_view path) {
  PathParts parts = split_path_whole(path);
  for (int n = set_aside_first; n <= set_aside_last; ++n) {
    std::string candidate = parts.drive + parts.dir + parts.name + "." + three_digits(n);
    if (!exists_any(candidate)) return candidate;
  }
  return "";
}

// A backup left beside a target that is missing: the target comes back.
void put_back_backup(std::string_view dir_prefix, const std::string& name) {
  std::string target = std::string(dir_prefix) + name.substr(1, name.size() - 1 - backup_suffix.size());
  std::string backup = std::string(dir_prefix) + name;
  if (exists_any(target)) return;  // settled when the target comes up
  put_back(backup, target);
}

// Temporary files that the layer's copy and veldmor-lzh write and rename
// into place: one still there was left by a process that was stopped, and
// holds nothing that is not elsewhere as well.
struct LeftTemporary {
  std::string_view prefix;
  std::string_view what;
};
constexpr LeftTemporary left_temporaries[] = {
    {copy_temporary_prefix, "an unfinished copy left by a run that was stopped"},
    {lzh_temporary_prefix, "an unfinished file left by veldmor-lzh when it was stopped"},
};

void remove_left_temporary(std::string_view dir_prefix, const std::string& name, std::string_view what) {
  std::string path = std::string(dir_prefix) + name;
  if (remove_or_say(path)) message("removed " + path + ", " + std::string(what));
}

void tidy_directory(std::string_view dir_prefix) {
  auto names = list_directory_names(dir_prefix);
  if (!names) return;
  for (const std::string& name : *names) {
    if (name.size() > 1 + backup_suffix.size() && name[0] == '.' && ends_with(name, backup_suffix)) {
      put_back_backup(dir_prefix, name);
      continue;
    }
    for (const LeftTemporary& left : left_temporaries) {
      if (name.size() > left.prefix.size() && name.starts_with(left.prefix)) {
        remove_left_temporary(dir_prefix, name, left.what);
      }
    }
  }
}

// The work directory's listing as the file layer holds it, proven current
// (where it keeps listings, by a look at the directory's time), names no
// working copy (its name in any case, as a look at it would find one) and
// no copy kept for a pack.
bool work_directory_lists_neither(const SuiteSettings& settings) {
  auto dir = host_path(settings.work_dir);
  if (!dir) return false;
  auto entries = list_host_directory(*dir);
  if (!entries) return false;
  for (const DirectoryEntry& entry : *entries) {
    if (equals_ascii_nocase(entry.name, working_copy_name) || entry.name == keep_name) return false;
  }
  return true;
}

}  // namespace

SetAsideResult set_aside_file(const SuiteSettings& settings, std::string_view from) {
  for (int n = set_aside_first; n <= set_aside_last; ++n) {
    std::string to = set_aside_path(settings, n);
    if (exists_any(to)) continue;
    if (!rename_file(from, to)) {
      message("cannot rename " + std::string(from) + " to " + to + ": " + last_file_error());
      return {SetAsideOutcome::Failed, ""};
    }
    return {SetAsideOutcome::SetAside, to};
  }
  message(set_aside_path(settings, set_aside_first) + " to " + set_aside_path(settings, set_aside_last) +
          " are all taken; " + std::string(from) + " is left as it is");
  return {SetAsideOutcome::AllTaken, ""};
}

bool settle_left_backup(std::string_view path) {
  std::string backup = backup_path(path);
  if (!exists_any(backup)) return true;
  if (!exists_any(path)) return put_back(backup, std::string(path));
  const std::string target(path);
  if (same_bytes(backup, path)) return remove_left_backup(backup, target, " (the same content as " + target + ")");
  // A sound archive whose index member is an index file: the pack had
  // finished and the backup is the content from before the confirmed edit.
  ArchiveCheck check = check_archive_holds_index_file(path);
  if (check.ok) return remove_left_backup(backup, target, " after its pack had stored " + target);
  // Otherwise the pack may not have finished: what it left is kept under a
  // visible name and the content from before comes back.
  std::string aside = free_name_beside(path);
  if (aside.empty()) {
    message(backup + " is left by a run that was stopped during a pack, and no free name is left to set " +
            std::string(path) + " aside; it is skipped");
    return false;
  }
  if (!rename_file(path, aside)) {
    message("cannot rename " + std::string(path) + " to " + aside + ": " + last_file_error() + "; it is skipped");
    return false;
  }
  if (!rename_file(backup, path)) {
    std::string why = last_file_error();
    bool undone = rename_file(aside, path);
    message("cannot put " + backup + " back as " + std::string(path) + ": " + why + "; " + std::string(path) +
            (undone ? " is skipped" : " is kept as " + aside));
    return false;
  }
  message(std::string(path) + " was left by a run that was stopped during a pack (" + check.problem +
          "); it is set aside as " + aside + " and the content from before is put back from " + backup);
  return true;
}

SetAsideResult set_aside_working_copy(const SuiteSettings& settings) {
  std::string work = working_copy_path(settings);
  SetAsideResult result;
  // Nothing there, as on every file of a run that goes well: the work
  // directory's listing, proven current, shows neither name.
  if (work_directory_lists_neither(settings)) {
    working_copy_made() = {};
    return result;
  }
  FileStamp stamp = stat_file(work);
  const bool there = stamp.exists && normal_file_exists(work);
  if (there && stamp.size == 0) {
    // An unpack that was stopped before it wrote anything: no edit to keep.
    if (!remove_or_say(work)) return {SetAsideOutcome::Failed, ""};
    message("removed " + work + ", an empty working copy left by an earlier run");
    result.outcome = SetAsideOutcome::RemovedEmpty;
  } else if (there) {
    // What it is, from who left it and what it holds.
    bool index = has_index_magic(head_of(work));
    const MadeWorkingCopy& made = working_copy_made();
    const std::string made_for = made.work == work ? made.target : "";
    std::string what = !made_for.empty() && !index
                           ? " holds what " + made_for + " unpacked to, which is no index file"
                       : !made_for.empty()
                           ? " holds the working copy of " + made_for + ", which this run could not store"
                       : index ? " is an index file that an earlier run left as its working copy (it may hold an"
                                 " edit that run did not store)"
                               : " was left by an earlier run as its working copy, and is no index file";
    result = set_aside_file(settings, work);
    if (result.outcome != SetAsideOutcome::SetAside) return result;
    message(work + what + "; it is set aside as " + result.path);
  }
  working_copy_made() = {};
  std::string keep = keep_path(settings);
  if (!exists_any(keep)) return result;
  if (result.outcome == SetAsideOutcome::SetAside && same_bytes(keep, result.path)) {
    remove_or_say(keep);
    return result;
  }
  SetAsideResult kept = set_aside_file(settings, keep);
  if (kept.outcome != SetAsideOutcome::SetAside) return kept;
  message("set aside " + keep + ", left by a run that was stopped, as " + kept.path);
  return result.outcome == SetAsideOutcome::SetAside ? result : kept;
}

void prepare_directory(const SuiteSettings& settings, std::string_view dir_prefix) {
  if (!archived_form(settings)) return;
  static std::set<std::string, std::less<>> prepared;
  if (!prepared.emplace(dir_prefix).second) return;
  tidy_directory(dir_prefix);
}

std::string file_the_next_run_reads(std::string_view path) {
  std::string backup = backup_path(path);
  if (!exists_any(backup)) return std::string(path);
  if (!exists_any(path)) {
    message(std::string(path) + " exists only as its backup " + backup +
            ", left by a run that was stopped during a pack; it is listed from there, and the next run that edits"
            " puts it back");
    return backup;
  }
  if (same_bytes(backup, path) || check_archive_holds_index_file(path).ok) return std::string(path);
  message(std::string(path) + " was left by a run that was stopped during a pack; it is listed from its backup " +
          backup + ", which the next run that edits puts back");
  return backup;
}

std::vector<std::string> names_only_in_backups(const SuiteSettings& settings, std::string_view dir_prefix) {
  std::vector<std::string> found;
  if (!archived_form(settings)) return found;
  auto names = list_directory_names(dir_prefix);
  if (!names) return found;
  for (const std::string& name : *names) {
    if (name.size() <= 1 + backup_suffix.size() || name[0] != '.' || !ends_with(name, backup_suffix)) continue;
    std::string target = name.substr(1, name.size() - 1 - backup_suffix.size());
    if (!exists_any(std::string(dir_prefix) + target)) found.push_back(target);
  }
  return found;
}

}  // namespace veldmor
