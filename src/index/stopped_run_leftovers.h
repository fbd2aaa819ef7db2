// Settling what a run that was stopped left, before this run works on the
// files: a backup beside its target (put back, or removed once the target
// is shown to hold what is to stay), the temporaries of unfinished copies
// and of a stopped veldmor-lzh, and a working copy left in the work
// directory (set aside under QORVIND.001 and up). Nothing here removes a
// file that holds something that is not elsewhere as well.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/suite_settings.h"

namespace veldmor {

enum class SetAsideOutcome {
  NothingThere,  // no working copy was present
  SetAside,      // renamed to `path`
  RemovedEmpty,  // it was empty (an unpack stopped before writing) and is removed
  AllTaken,      // QORVIND.001 to QORVIND.999 all exist; nothing was renamed
  Failed,        // the rename failed
};

struct SetAsideResult {
  SetAsideOutcome outcome = SetAsideOutcome::NothingThere;
  std::string path;  // the set-aside name, when renamed
};

// Renames a working copy present in `work_dir` to the first free set-aside
// name (and does the same with a hidden copy left by a pack that was
// stopped). Every set-aside is reported on standard error with its new
// name, as are AllTaken and Failed.
SetAsideResult set_aside_working_copy(const SuiteSettings& settings);

// Renames `from` to the first free set-aside name (AllTaken and Failed are
// said on standard error).
SetAsideResult set_aside_file(const SuiteSettings& settings, std::string_view from);

// Called before a directory is searched (`dir_prefix` as a search's prefix:
// "LOG\", "/srv/log/", or empty). In the archived form the first call for a
// directory in a run settles what a stopped run left there: a backup whose
// target is missing is put back, so that the search meets the file again,
// and the temporaries of unfinished copies and of a stopped veldmor-lzh
// are removed, each with a message. In the plain form
// it does nothing. open_index_file makes the same call for its file's
// directory and for the work directory.
void prepare_directory(const SuiteSettings& settings, std::string_view dir_prefix);

// A backup left beside the target at `path` by a stopped run: put back when
// the target is missing or may hold an unfinished pack (which is kept under
// a visible name beside it), removed when the target holds what is to stay.
// True when the file may be worked on (a message says what was done).
bool settle_left_backup(std::string_view path);

// The file that the next editing run would work on for the target at
// `path`, as settle_left_backup settles it: the backup that a stopped pack
// left, when that run puts it back (said on standard error).
std::string file_the_next_run_reads(std::string_view path);

// In the archived form, the bare names of the files that are missing in the
// directory (as a search's prefix) but have the backup that a stopped pack
// left beside them, which the next editing run puts back before its search
// meets them. Empty in the plain form.
std::vector<std::string> names_only_in_backups(const SuiteSettings& settings, std::string_view dir_prefix);

}  // namespace veldmor
