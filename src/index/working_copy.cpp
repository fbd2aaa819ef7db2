#include "index/working_copy.h"

#include <set>
#include <string>

#include "index/archive_check.h"
#include "index/archiver_command.h"
#include "index/command_template.h"
#include "index/index_header.h"
#include "index/work_dir_lock.h"
#include "lzh/lzh_reader.h"
#include "lzh/lzh_tool.h"
#include "platform/command.h"
#include "platform/console.h"
#include "platform/dir_entries.h"
#include "platform/dos_path.h"
#include "platform/durable_files.h"
#include "platform/fault_hook.h"
#include "platform/signals.h"
#include "text/escaped_text.h"
#include "text/program_message.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr std::string_view working_copy_name = "QORVIND.$$$";
constexpr std::string_view set_aside_stem = "QORVIND.";
constexpr int set_aside_first = 1;
constexpr int set_aside_last = 999;
// The copy of the working copy kept while the pack runs, so that the edit
// survives an archiver that removes or spoils its input.
constexpr std::string_view keep_name = ".QORVIND.$$$.veldmor-keep";

std::string three_digits(int number) {
  std::string digits = std::to_string(number);
  constexpr std::size_t width = 3;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

bool archived_form(const SuiteSettings& settings) { return settings.index_mode > 1; }

void message(const std::string& text) { console_err(program_message(text)); }

bool exists_any(std::string_view path) { return stat_file(path).exists; }

bool same_bytes(std::string_view a, std::string_view b) {
  auto x = read_whole_file(a);
  auto y = read_whole_file(b);
  return x && y && *x == *y;
}

// The first bytes of a file (as many as a header), or empty when it cannot
// be read.
std::string head_of(std::string_view path) {
  auto file = open_file(path, OpenMode::Read);
  if (!file) return "";
  std::string first;
  bool ok = read_file(*file, index_header_size, first);
  close_file(*file);
  return ok ? first : "";
}

std::string keep_path(const SuiteSettings& settings) { return settings.work_dir + std::string(keep_name); }

// The working copy this run made and has not yet closed, and its target:
// met at the next unpack, it is one this run left (the editor rejected it,
// or its header could not be written).
struct MadeWorkingCopy {
  std::string work;
  std::string target;
};
MadeWorkingCopy& working_copy_made() {
  static MadeWorkingCopy made;
  return made;
}

std::string dir_prefix_of(std::string_view path) {
  PathParts parts = split_path_whole(path);
  return parts.drive + parts.dir;
}

// The file that the round trip works on for the target at `path`: the file
// a symbolic link leads to, since the pack replaces the file at its path.
// None (with last_file_error) when the link cannot be followed.
std::optional<std::string> real_target(std::string_view path) { return link_followed_path(path); }

// Removes a file that holds nothing to keep; a failure is said (the
// layer's error begins with the path).
bool remove_or_say(std::string_view path) {
  if (delete_file(path)) return true;
  message("cannot remove " + last_file_error());
  return false;
}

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

// Renames `from` to the first free set-aside name.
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

// The working copy's bytes as they were made for the edit under way.
std::optional<std::string>& unpacked_content() {
  static std::optional<std::string> content;
  return content;
}

std::string exit_status_text(int status) { return "exit status " + std::to_string(status); }

// The first name NAME.001 to NAME.999 beside the file that is free, or empty.
std::string free_name_beside(std::string_view path) {
  PathParts parts = split_path_whole(path);
  for (int n = set_aside_first; n <= set_aside_last; ++n) {
    std::string candidate = parts.drive + parts.dir + parts.name + "." + three_digits(n);
    if (!exists_any(candidate)) return candidate;
  }
  return "";
}

// A backup left beside this target by a stopped run. True when the file may
// be worked on.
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

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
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

// What the working copy is made for: the messages of a failure say what
// becomes of the target.
enum class WorkingCopyFor { Edit, Reading };

enum class Making {
  Made,
  NoRoom,          // a left working copy could not be set aside
  WasWorkingCopy,  // the target was that left working copy, now set aside
  Refused,         // an archive whose unpack could write more than the working copy; nothing was run
  Failed,          // the copy or the unpack failed; what it left is removed
};

// The bare name of an archive's only member, other than QORVIND.$$$, that an
// unpack may write into the work directory: never a name of the program's
// own files (hidden ones, the working copy and its set-aside copies), never
// one with a separator or a drive, and none that a file there has already.
bool harmless_member_name(const SuiteSettings& settings, std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  if (equals_ascii_nocase(name.substr(0, set_aside_stem.size()), set_aside_stem)) return false;
  return !exists_any(settings.work_dir + std::string(name));
}

// Makes the working copy of the file at `path`, whose first bytes are
// `first`: a working copy left from before is set aside, then a plain index
// file is copied, an archive unpacked (from `archive_file` when given: the
// backup a listing reads in the target's place). What an unpack of an LZH archive left
// must be the member the archive records. Unless Made, a message says why.
Making make_working_copy(const SuiteSettings& settings, std::string_view path, const std::string& first,
                         WorkingCopyFor use, std::string_view archive_file = {}) {
  const bool edit = use == WorkingCopyFor::Edit;
  SetAsideResult aside = set_aside_working_copy(settings);
  if (aside.outcome == SetAsideOutcome::AllTaken || aside.outcome == SetAsideOutcome::Failed) {
    message(std::string(path) + (edit ? " is skipped" : " is not read") +
            ": its working copy cannot be made without overwriting one");
    return Making::NoRoom;
  }
  // The target was there a moment ago; gone now, it was the working copy itself.
  if ((aside.outcome == SetAsideOutcome::SetAside || aside.outcome == SetAsideOutcome::RemovedEmpty) &&
      !exists_any(archive_file.empty() ? path : archive_file)) {
    message(std::string(path) + " was that working copy, so it is not " + (edit ? "worked on" : "read"));
    return Making::WasWorkingCopy;
  }
  // A reading changes nothing, so it is not said.
  const std::string unchanged = edit ? "; " + std::string(path) + " is left as it was" : "";

  std::string work = working_copy_path(settings);
  if (has_index_magic(first)) {
    // A plain index file although index files are kept archived: it is
    // copied, and stays where it is until the pack has stored the edit.
    std::vector<CommandWord> copy = {literal_word("copy"),
                                     CommandWord{{std::string(path), true}, {",", false}, {work, true}}};
    int status = run_command(copy);
    if (status != 0 || !same_bytes(path, work)) {
      message("the copy to the working copy failed: " + command_text(copy) + " (" + exit_status_text(status) + ")" +
              unchanged);
      if (normal_file_exists(work)) remove_or_say(work);
      return Making::Failed;
    }
    working_copy_made() = {work, std::string(path)};
    return Making::Made;
  }
  std::string archive = archive_file.empty() ? build_archive_path(path) : std::string(archive_file);
  // The unpack writes every member it finds into the work directory, over
  // whatever has its name there (an edit set aside, the lock file, with an
  // empty td other index files or the archive itself): it runs only on an
  // archive of one member, which it writes as the working copy.
  // An only member of another name that the unpack may write as itself.
  std::string other_member;
  // The archive as the check before the unpack listed it, kept open for the
  // check after it while our own archiver, which only reads it, unpacks.
  std::optional<LzhArchiveFile> listed_before;
  auto done = [&listed_before](Making made) {
    if (listed_before) close_lzh_archive(*listed_before);  // only read
    return made;
  };
  // An empty template names no program: it is refused below, after the
  // archive's own check.
  const bool no_unpack = template_is_empty(settings.unpack_template);
  ArchiverCommand unpack;
  if (!no_unpack) {
    unpack = archiver_command(
        expand_command_words(settings.unpack_template, TemplateUse::Unpack, archive, settings.work_dir));
  }
  if (looks_like_lzh(first)) {
    std::string member;
    ArchiveCheck members = check_archive_before_unpack(archive, &member, unpack.inside ? &listed_before : nullptr);
    if (members.ok && !equals_ascii_nocase(member, index_member_name) && !harmless_member_name(settings, member)) {
      members = {false, "its only member " + escape_listing_field(member) + " is not " +
                            std::string(index_member_name) +
                            " and could be written over a file of the work directory"};
    }
    if (!members.ok) {
      message(std::string(path) + (edit ? " is left as it was and not unpacked: " : " is not read: ") +
              members.problem);
      return done(Making::Refused);
    }
    if (!equals_ascii_nocase(member, index_member_name)) other_member = member;
  }
  if (no_unpack) {
    message(std::string(path) + (edit ? " is left as it was and not unpacked: " : " is not read: ") +
            empty_template_problem(TemplateUse::Unpack));
    return done(Making::Refused);
  }
  std::string line = expand_command_template(settings.unpack_template, TemplateUse::Unpack, archive, settings.work_dir);
  int status = run_archiver_command(unpack).status;
  if (!normal_file_exists(work) && !looks_like_lzh(first)) {
    // Neither an index file nor an LZH archive: the caller rejects it as no
    // index file. An unpack command that failed has said why it made
    // nothing of it (the command layer, when it could not be run); one that
    // ended as if it had worked gets a short line.
    if (status == 0) {
      message(std::string(path) + ": the unpack command made no working copy of it (" + exit_status_text(status) +
              ")");
    }
    return done(Making::Failed);
  }
  if (!normal_file_exists(work)) {
    // A damaged archive is named as such, whatever the archiver said.
    std::string damage;
    if (looks_like_lzh(first)) {
      LzhArchive checked = check_lzh_archive(archive);
      if (!checked.ok) damage = "; the archive is damaged: " + checked.error;
    }
    message("the unpack command left no working copy " + work + ": " + line + " (" + exit_status_text(status) + ")" +
            damage);
    // No file had the member's name before the unpack (the lock keeps other
    // runs out), so one there now is what the unpack wrote instead.
    std::string written = settings.work_dir + other_member;
    if (!other_member.empty() && normal_file_exists(written) && remove_or_say(written)) {
      message("removed " + settings.work_dir + escape_listing_field(other_member) +
              ", which the unpack wrote under the member's own name");
    }
    return done(Making::Failed);
  }
  // What a failed unpack left may be cut short; edited and packed, it would
  // replace the archive, and read, it would be listed as its header. The
  // archive still holds the file, so it goes.
  std::string problem;
  if (status == 0 && looks_like_lzh(first)) {
    // The member the archive records, exit status or not.
    ArchiveCheck check = listed_before ? check_unpacked_working_copy(*listed_before, work)
                                       : check_unpacked_working_copy(archive, work);
    if (!check.ok) problem = check.problem;
  }
  if (status != 0 || !problem.empty()) {
    message("the unpack command failed: " + line + " (" + exit_status_text(status) +
            (problem.empty() ? "" : ", but " + problem) + ")" + unchanged);
    remove_or_say(work);
    return done(Making::Failed);
  }
  working_copy_made() = {work, std::string(path)};
  return done(Making::Made);
}

// Whether files can be made in the directory; one that could is not tried
// again in the run (a later failure to write there is caught where it
// happens).
bool takes_new_files(std::string_view dir_prefix) {
  static std::set<std::string, std::less<>> known;
  if (known.find(dir_prefix) != known.end()) return true;
  if (!can_create_files_in(dir_prefix)) return false;
  known.emplace(dir_prefix);
  return true;
}

std::optional<DosFile> open_archived(const SuiteSettings& settings, std::string_view path, OpenRefusal& refusal) {
  refusal = OpenRefusal::Failed;
  // Every archived file that is worked on is packed in the end.
  if (template_is_empty(settings.pack_template)) {
    message(std::string(path) + " is skipped: " + empty_template_problem(TemplateUse::Pack) +
            "; an archived index file is rewritten by the pack");
    return std::nullopt;
  }
  if (!hold_work_dir(settings)) return std::nullopt;
  prepare_directory(settings, dir_prefix_of(path));
  prepare_directory(settings, settings.work_dir);
  if (!settle_left_backup(path)) return std::nullopt;
  // The pack puts a new file at the path: another name of the old file
  // would go on showing the content from before.
  std::optional<std::uint64_t> names = name_count(path);
  if (!names) {
    message("cannot look at " + last_file_error());
    return std::nullopt;
  }
  if (*names > 1) {
    message(std::string(path) + " is skipped: the file has " + std::to_string(*names) +
            " names (hard links), and the pack, which replaces it with a new file, would give the new content"
            " to this one alone");
    return std::nullopt;
  }

  // The header is read through the open for writing that the pack needs;
  // only where that open fails is the file opened for reading, so that the
  // messages below say what keeps it from being worked on.
  auto target = open_file(path, OpenMode::ReadWrite);
  const bool writable = target.has_value();
  if (!target) target = open_file(path, OpenMode::Read);
  if (!target) {
    message(last_file_error());
    refusal = OpenRefusal::Inaccessible;
    return std::nullopt;
  }
  std::string first;
  bool read_ok = read_file(*target, index_header_size, first);
  close_file(*target);
  if (!read_ok) {
    message("cannot read " + last_file_error());
    return std::nullopt;
  }
  // The pack replaces the target through names beside it. Asked first, so
  // that a directory where nothing may be written (a read-only file system,
  // which refuses the target for writing too) is a file the run could not
  // work on, not a read-only file.
  if (!takes_new_files(dir_prefix_of(path))) {
    message(std::string(path) + " is skipped: no file can be made beside it (" + last_file_error() +
            "); an archived index file is rewritten by the pack");
    return std::nullopt;
  }
  // The pack rewrites the target, so one that may not be written is not
  // taken (the layer refuses read-only files for writing).
  auto probe = writable ? std::optional<DosFile>(DosFile{}) : open_file(path, OpenMode::ReadWrite);
  if (!probe) {
    message(std::string(path) + " cannot be written (" + last_file_error() +
            "); an archived index file is rewritten by the pack");
    refusal = OpenRefusal::Inaccessible;
    return std::nullopt;
  }
  close_file(*probe);
  // The working copy is made in the work directory.
  if (!takes_new_files(settings.work_dir)) {
    message(std::string(path) + " is skipped: no file can be made in the work directory (" + last_file_error() +
            ")");
    return std::nullopt;
  }

  Making made = make_working_copy(settings, path, first, WorkingCopyFor::Edit);
  if (made == Making::WasWorkingCopy) refusal = OpenRefusal::NotWorkedOn;
  // What no archiver could unpack, and is no index file either.
  if (made == Making::Failed && !looks_like_lzh(first) && !has_index_magic(first)) {
    refusal = OpenRefusal::NotIndexFile;
  }
  if (made != Making::Made) return std::nullopt;
  unpacked_content() = read_whole_file(working_copy_path(settings));
  fault_point("unpacked");
  auto stream = open_file(working_copy_path(settings), OpenMode::ReadWrite);
  if (!stream) message("cannot open the working copy " + last_file_error());
  return stream;
}

// The pack failed (or could not start). An edit goes to a set-aside name.
// `work` may be gone (an archiver that removed its input); then the copy
// kept for the pack holds the edit. `before_in` is the file that holds the
// target's content from before: the target itself, unless its backup could
// not be put back. A working copy whose header the run left as it was
// holds nothing that the target does not, and goes; then nothing is lost
// and the result is true (a message says what happened in either case).
bool keep_edit(const SuiteSettings& settings, std::string_view path, const std::string& why,
               std::string_view before_in, HeaderChange change) {
  std::string work = working_copy_path(settings);
  std::string keep = keep_path(settings);
  bool work_there = normal_file_exists(work);
  bool keep_there = exists_any(keep);
  if (change == HeaderChange::None && before_in == path) {
    bool removed = (!work_there || remove_or_say(work)) && (!keep_there || remove_or_say(keep));
    message(why + "; nothing was changed: " + std::string(path) + " keeps its content" +
            (removed ? "" : " (what is left in the work directory holds the same)"));
    return true;
  }
  std::string holder;
  std::string source = work;
  if (keep_there && (!work_there || !same_bytes(work, keep))) {
    source = keep;  // the working copy is gone or was changed by the archiver
  } else if (keep_there) {
    remove_or_say(keep);
  }
  if (source == work && !work_there) {
    holder = "nowhere: the working copy " + work + " is missing";
  } else {
    SetAsideResult aside = set_aside_file(settings, source);
    holder = aside.outcome == SetAsideOutcome::SetAside ? aside.path : source;
    // Once the edit is kept, what the archiver left of the working copy goes.
    if (source == keep && work_there && aside.outcome == SetAsideOutcome::SetAside) remove_or_say(work);
  }
  std::string before = before_in == path ? std::string(path) + " keeps its content from before"
                                         : "the content from before is kept in " + std::string(before_in);
  std::string kept = change == HeaderChange::None ? "; its working copy, unchanged, is kept as "
                                                  : "; the edited index file is kept as ";
  message(why + "; " + before + kept + holder);
  return false;
}

// Gives the file at `to` the permission bits of the file at `from`; what
// went wrong, or empty.
std::string give_bits_of(const std::string& from, const std::string& to) {
  std::string error;
  auto wanted = permission_bits(from, &error);
  auto now = wanted ? permission_bits(to, &error) : std::nullopt;
  if (!now) return "its permission bits could not be looked at: " + error;
  if (*now == *wanted) return "";
  auto file = open_file(to, OpenMode::ReadWrite);
  if (!file) return "its permission bits could not be set as before: " + last_file_error();
  bool set = set_permission_bits(*file, *wanted, &error);
  if (!close_file(*file) && set) error = last_file_error();
  if (!set) return "its permission bits could not be set as before: " + error;
  return "";
}

bool close_archived(const SuiteSettings& settings, std::string_view path, HeaderChange change) {
  std::string work = working_copy_path(settings);
  if (!normal_file_exists(work)) {
    message("the working copy " + work + " is missing; " + std::string(path) + " was not packed" +
            (change == HeaderChange::None ? "; nothing was changed: it keeps its content" : ""));
    return change == HeaderChange::None;
  }
  // From the backup to the clean-up, a stop signal waits: the steps between
  // leave the target path without its content for a moment.
  StopSignalHold hold;
  std::string archive = build_archive_path(path);
  ArchiverCommand pack =
      archiver_command(expand_command_words(settings.pack_template, TemplateUse::Pack, archive, work));
  std::string line = expand_command_template(settings.pack_template, TemplateUse::Pack, archive, work);
  // Our own archiver, run inside, neither changes nor removes the file it
  // stores, nor writes into the archive it updates: it writes a new archive
  // and renames it into place.
  const bool inside = pack.inside.has_value();
  std::string keep = keep_path(settings);
  // The keep copy stands in for the working copy should the archiver remove
  // or spoil it; an archiver that fails or is killed leaves what was written
  // in the system's cache, so the copy is not flushed. Against a power loss
  // it would add nothing: the working copy was never flushed either, and the
  // edit is on the disk once the pack has replaced the archive durably. What
  // a power loss leaves of it is set aside by the next run, never packed.
  if (!inside && !copy_file(work, keep, CopyFlush::NoFlush)) {
    return keep_edit(settings, path, "cannot copy " + work + " to " + keep + ": " + last_file_error(), path, change);
  }
  const std::string& meant_in = inside ? work : keep;

  std::string backup = backup_path(path);
  FileStamp before = stat_file(archive);
  bool have_backup = false;
  bool lzh_before = false;
  if (before.exists) {
    if (exists_any(backup)) {
      return keep_edit(settings, path, "the backup " + backup + " is in the way", path, change);
    }
    // The backup is the file that is at the archive path now, under the
    // backup name, so that whatever the pack does, the content from before
    // stays in the file it was on the disk in: a second name for the
    // archive's file where the file system has them, else the file moved.
    // Unless our own archiver updates it, which only reads it, an archive
    // is then copied in its place (size and time as before: the copy keeps
    // the time) for the pack to update. A plain index file is moved, so
    // that the pack creates the archive. A power loss before the pack has
    // stored its archive leaves the backup, which the next run puts back.
    std::string head = head_of(archive);
    bool plain = has_index_magic(head);
    lzh_before = looks_like_lzh(head);
    bool linked = !plain && link_file(archive, backup);
    // Never onto a file that took the backup's name meanwhile.
    if (!linked && !rename_file_new(archive, backup)) {
      return keep_edit(settings, path, "cannot keep " + std::string(path) + " as " + backup + ": " + last_file_error(),
                       path, change);
    }
    bool copy_back = !plain && !(inside && linked);
    bool copied = !copy_back || copy_file(backup, archive, CopyFlush::NoFlush);
    if (!copied) {
      std::string why = "cannot copy " + backup + " to " + std::string(path) + ": " + last_file_error();
      // The archive's file keeps its name (the second name goes), or gets
      // it back.
      bool back = linked && !copied ? delete_file(backup) : rename_file(backup, archive);
      if (!back) message("cannot put " + backup + " back as " + archive + ": " + last_file_error());
      return keep_edit(settings, path, why, back ? path : std::string_view(backup), change);
    }
    have_backup = true;
    if (plain) before = FileStamp{};
    fault_point("backup");
  }

  ArchiverRun run = run_archiver_command(pack);
  int status = run.status;
  FileStamp after = stat_file(archive);
  bool written = after.exists && (!before.exists || after.size != before.size || after.mtime_ns != before.mtime_ns);
  // An archive that still holds the bytes it held before was not written,
  // whatever its time says (an archiver that rewrote what it read), unless
  // the working copy is still what the unpack gave.
  // What was meant to be stored, read once for both checks below (a read
  // that fails in the first leaves the archive unwritten, so the second
  // never meets it).
  std::optional<std::string> meant;
  bool meant_read = false;
  auto meant_bytes = [&]() -> const std::optional<std::string>& {
    if (!meant_read) meant = read_whole_file(meant_in);
    meant_read = true;
    return meant;
  };
  if (status == 0 && written && before.exists && after.size == before.size && same_bytes(archive, backup)) {
    const std::optional<std::string>& made = unpacked_content();
    if (!meant_bytes() || !made || *meant != *made) written = false;
  }
  // An LZH archive must hold what was meant to be stored, whatever the
  // archiver's exit status said.
  std::string stored_problem;
  if (status == 0 && written && (lzh_before || is_lzh_file(archive))) {
    ArchiveCheck check = meant_bytes() ? check_packed_archive(archive, *meant)
                                       : ArchiveCheck{false, "cannot read " + last_file_error()};
    if (!check.ok) stored_problem = check.problem;
  }
  // The backup goes once the new archive is on the disk: veldmor-lzh run
  // inside has flushed what it wrote and its directory; another archiver
  // may not have (nor the archive's new name).
  if (status == 0 && written && stored_problem.empty() && have_backup && !run.own_archiver) {
    std::string error;
    if (!sync_path(archive, &error) || !sync_directory_of(archive, &error)) {
      stored_problem = "it could not be flushed to the disk: " + error;
    }
  }

  if (status == 0 && written && stored_problem.empty()) {
    fault_point("packed");
    // The archive keeps the permission bits the target had (a plain index
    // file turned into an archive, or an archiver that writes a new file
    // with bits of its own); the edit is stored either way.
    std::string bits_problem = have_backup ? give_bits_of(backup, archive) : "";
    if (!bits_problem.empty()) message(std::string(path) + " holds the edit, but " + bits_problem);
    if (have_backup) remove_or_say(backup);
    fault_point("cleanup");
    if (!inside) remove_or_say(keep);
    if (normal_file_exists(work)) remove_or_say(work);
    return bits_problem.empty();
  }

  std::string why = "the pack command failed: " + line + " (" + exit_status_text(status) +
                    (status != 0             ? ""
                     : !written              ? ", but the archive was not written"
                                             : ", but " + stored_problem) +
                    ")";
  std::string_view before_in = path;
  FileStamp at_backup = have_backup ? stat_file(backup) : FileStamp{};
  bool still_one_file = at_backup.inode != 0 && after.exists && after.device == at_backup.device &&
                        after.inode == at_backup.inode;
  if (still_one_file) {
    // The pack did not replace the archive's file: its second name goes.
    if (!delete_file(backup)) message("cannot remove " + last_file_error());
  } else if (have_backup) {
    if (!rename_file(backup, archive)) {
      message("cannot put " + backup + " back as " + archive + ": " + last_file_error());
      before_in = backup;
    }
  } else if (exists_any(archive) && !delete_file(archive)) {
    message("cannot remove what the pack left at " + last_file_error());
  }
  return keep_edit(settings, path, why, before_in, change);
}

}  // namespace

std::string working_copy_path(const SuiteSettings& settings) { return settings.work_dir + std::string(working_copy_name); }

std::string set_aside_path(const SuiteSettings& settings, int number) {
  return settings.work_dir + std::string(set_aside_stem) + three_digits(number);
}

SetAsideResult set_aside_working_copy(const SuiteSettings& settings) {
  std::string work = working_copy_path(settings);
  SetAsideResult result;
  // Nothing there, as on every file of a run that goes well: one look.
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

std::optional<DosFile> open_index_file(const SuiteSettings& settings, std::string_view path,
                                       OpenRefusal* refusal) {
  OpenRefusal why = OpenRefusal::Failed;
  std::optional<DosFile> stream;
  // Through a symbolic link the file is written where the link leads, which
  // may be another directory: this run holds that one too.
  std::optional<std::string> followed = real_target(path);
  if (!followed) message(std::string(path) + " is skipped: " + last_file_error());
  if (!followed || (*followed != path && !hold_directory_also(dir_prefix_of(*followed), std::string(path)))) {
    if (refusal != nullptr) *refusal = why;
    return std::nullopt;
  }
  const std::string& real = *followed;
  if (archived_form(settings)) {
    stream = open_archived(settings, real, why);
  } else {
    stream = open_file(path, OpenMode::ReadWrite);
    // Rewritten in place: where the directory's lock was passed over, the
    // file's own lock keeps another run from rewriting it meanwhile.
    if (stream && !hold_file_in_unlocked_directory(*stream, dir_prefix_of(real), std::string(path))) {
      close_file(*stream);
      stream.reset();
      why = OpenRefusal::Failed;
    } else if (!stream) {
      message(last_file_error());
      // In a directory where nothing may be written (a read-only file
      // system) the run could not work on the file; otherwise the file
      // itself is read-only or held, and rejected.
      why = can_create_files_in(dir_prefix_of(path)) ? OpenRefusal::Inaccessible : OpenRefusal::Failed;
    }
  }
  if (!stream && refusal != nullptr) *refusal = why;
  return stream;
}

bool close_index_file(const SuiteSettings& settings, DosFile* stream, std::string_view path, HeaderChange change) {
  bool closed = true;
  if (stream != nullptr && !close_file(*stream)) {
    message("cannot close " + last_file_error());
    closed = false;
  }
  fault_point("edited");
  if (!archived_form(settings)) return closed;
  working_copy_made() = {};
  std::string real = real_target(path).value_or(std::string(path));
  if (!closed) {
    return keep_edit(settings, real, "the working copy could not be closed cleanly, so it was not packed", real,
                     change);
  }
  return close_archived(settings, real, change);
}

namespace {

// The file that the next editing run would work on for the target at
// `path`, as settle_left_backup settles it: the backup that a stopped pack
// left, when that run puts it back (said on standard error).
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

// An LZH archive read here: the same checks as before an unpack, then the
// index member decoded with its CRC checked, of which the first bytes are
// kept. False (with a message naming `shown`) when it cannot be read so.
bool read_archive_itself(const SuiteSettings& settings, const std::string& archive, std::string_view shown,
                         IndexFileForReading& file) {
  std::string member;
  ArchiveCheck members = check_archive_before_unpack(archive, &member);
  if (members.ok && !equals_ascii_nocase(member, index_member_name) && !harmless_member_name(settings, member)) {
    members = {false, "its only member " + escape_listing_field(member) + " is not " + std::string(index_member_name) +
                          " and could be written over a file of the work directory"};
  }
  std::string error;
  auto opened = members.ok ? open_lzh_archive(archive, &error) : std::nullopt;
  if (members.ok && !opened) members = {false, "cannot read " + error};
  if (members.ok && (!opened->listed.ok || opened->listed.members.size() != 1)) {
    members = {false, "it changed while it was read"};
  }
  if (members.ok) {
    std::string head;
    auto keep_head = [&](std::string_view piece) {
      if (head.size() < index_header_size) head.append(piece.substr(0, index_header_size - head.size()));
      return true;
    };
    LzhDecode decoded = decode_lzh_member(*opened, opened->listed.members.front(), keep_head, &error);
    if (decoded == LzhDecode::Unreadable) members = {false, "cannot read " + error};
    if (decoded == LzhDecode::Damaged) members = {false, "the archive is damaged: " + error};
    file.head = std::move(head);
  }
  if (opened) close_lzh_archive(*opened);  // only read
  if (!members.ok) {
    message(std::string(shown) + " is not read: " + members.problem);
    return false;
  }
  file.outcome = ReadOpening::Opened;
  file.from_archive = true;
  return true;
}

}  // namespace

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

IndexFileForReading open_index_file_for_reading(const SuiteSettings& settings, std::string_view path) {
  IndexFileForReading file;
  bool plain = !archived_form(settings);
  const std::string source = plain ? std::string(path) : file_the_next_run_reads(path);
  auto target = open_file(source, OpenMode::Read);
  if (!target) {
    message(last_file_error());
    return file;
  }
  file.target_read_only = target->read_only;
  std::string first;
  if (!plain) {
    if (!read_file(*target, index_header_size, first) || !seek_file(*target, 0, SeekFrom::Start)) {
      message("cannot read " + last_file_error());
      close_file(*target);
      return file;
    }
    // A plain index file although index files are kept archived: read where
    // it is; only an edit turns it into an archive.
    plain = has_index_magic(first);
  }
  if (plain) {
    file.outcome = ReadOpening::Opened;
    file.stream = std::move(*target);
    return file;
  }
  close_file(*target);
  if (looks_like_lzh(first)) {
    read_archive_itself(settings, source, path, file);
    return file;
  }
  // Another archiver's archive: the unpack command reads it (a backup
  // under the backup's name).
  if (!hold_work_dir_for_reading(settings)) return file;
  Making made = make_working_copy(settings, path, first, WorkingCopyFor::Reading,
                                  source != path ? std::string_view(source) : std::string_view());
  if (made == Making::Failed) file.outcome = ReadOpening::NoIndexFile;
  std::string work = working_copy_path(settings);
  std::optional<DosFile> stream;
  if (made == Making::Made) {
    stream = open_file(work, OpenMode::Read);
    if (!stream) {
      message(last_file_error());
      remove_or_say(work);
    }
  }
  if (!stream) {
    release_work_dir();
    return file;
  }
  file.outcome = ReadOpening::Opened;
  file.stream = std::move(*stream);
  file.working_copy = true;
  return file;
}

bool close_index_file_for_reading(const SuiteSettings& settings, IndexFileForReading& file) {
  if (file.outcome != ReadOpening::Opened || file.from_archive) return true;
  // Only read: a close that reports an error has lost nothing.
  close_file(file.stream);
  if (!file.working_copy) return true;
  working_copy_made() = {};
  bool removed = remove_or_say(working_copy_path(settings));
  // The work directory was held for this file alone.
  release_work_dir();
  return removed;
}

}  // namespace veldmor
