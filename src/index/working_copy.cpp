#include "index/working_copy.h"

#include "index/archive_check.h"
#include "index/command_template.h"
#include "index/index_header.h"
#include "index/pack_steps.h"
#include "index/round_trip_files.h"
#include "index/stopped_run_leftovers.h"
#include "index/work_dir_lock.h"
#include "index/working_copy_making.h"
#include "lzh/lzh_reader.h"
#include "platform/fault_hook.h"
#include "platform/held_file_bytes.h"
#include "platform/signals.h"

namespace veldmor {

namespace {

// The open of an archived index file: each step refuses the file before
// anything of it changes, and the target itself is only read.
std::optional<DosFile> open_archived(const SuiteSettings& settings, std::string_view path, OpenRefusal& refusal) {
  refusal = OpenRefusal::Failed;
  // Every archived file that is worked on is packed in the end.
  if (template_is_empty(settings.pack_template)) {
    message(std::string(path) + " is skipped: " + empty_template_problem(TemplateUse::Pack) +
            "; an archived index file is rewritten by the pack");
    return std::nullopt;
  }
  // One run at a time works in the work directory.
  if (!hold_work_dir(settings)) return std::nullopt;
  // What a stopped run left is settled before the file is looked at: the
  // target's content from before comes back from its backup.
  prepare_directory(settings, dir_prefix_of(path));
  prepare_directory(settings, settings.work_dir);
  if (!settle_left_backup(path)) return std::nullopt;
  // Only a target that the pack can replace is taken (one name, readable,
  // writable, files possible beside it and in the work directory).
  TargetForEdit target = look_at_target_for_edit(settings, path);
  if (!target.ok) {
    if (target.inaccessible) refusal = OpenRefusal::Inaccessible;
    return std::nullopt;
  }
  const std::string& first = target.first;
  // The working copy: a left one set aside, then the copy or the unpack,
  // checked against the archive; what a failure left is removed.
  MadeForEdit edit;
  Making made = make_working_copy(settings, path, first, WorkingCopyFor::Edit, {}, &edit);
  if (made == Making::WasWorkingCopy) refusal = OpenRefusal::NotWorkedOn;
  // What no archiver could unpack, and is no index file either.
  if (made == Making::Failed && !looks_like_lzh(first) && !has_index_magic(first)) {
    refusal = OpenRefusal::NotIndexFile;
  }
  if (made != Making::Made) return std::nullopt;
  unpacked_look() = edit.content && edit.stream ? edit.look : std::nullopt;
  unpacked_content() = edit.content ? std::move(edit.content) : read_whole_file(working_copy_path(settings));
  fault_point("unpacked");
  if (edit.stream) return std::move(edit.stream);
  auto stream = open_file(working_copy_path(settings), OpenMode::ReadWrite);
  if (!stream) message("cannot open the working copy " + last_file_error());
  return stream;
}

// The close of an archived index file: from the backup on, the content from
// before is always in a file on the disk (the target or its backup), and
// the edit in the working copy or the copy kept for the pack, until the
// pack is shown to have stored it.
bool close_archived(const SuiteSettings& settings, std::string_view path, HeaderChange change, PackJob job) {
  std::string work = working_copy_path(settings);
  // Our own archiver inside only reads the working copy: what it is meant
  // to store is read before it runs (through the editor's stream, or else
  // here), and the read shows the file is there. Read through the stream,
  // it is held for the archiver by the look at the closed file.
  if (job.inside && !job.meant) job.meant = read_own_file(work, job.meant_writable);
  if (job.meant && job.meant_look) hold_file_bytes(*job.meant_look, *job.meant);
  if (!job.meant && !normal_file_exists(work)) {
    message("the working copy " + work + " is missing; " + std::string(path) + " was not packed" +
            (change == HeaderChange::None ? "; nothing was changed: it keeps its content" : ""));
    return change == HeaderChange::None;
  }
  // From the backup to the clean-up, a stop signal waits: the steps between
  // leave the target path without its content for a moment.
  StopSignalHold hold;
  // The keep copy stands in for the working copy should the archiver remove
  // or spoil it; an archiver that fails or is killed leaves what was written
  // in the system's cache, so the copy is not flushed. Against a power loss
  // it would add nothing: the working copy was never flushed either, and the
  // edit is on the disk once the pack has replaced the archive durably. What
  // a power loss leaves of it is set aside by the next run, never packed.
  if (!job.inside && !copy_file(job.work, job.keep, CopyFlush::NoFlush)) {
    return keep_edit(settings, path, "cannot copy " + job.work + " to " + job.keep + ": " + last_file_error(), path,
                     change);
  }
  // The file at the archive path is kept as the backup; should that fail,
  // the archive is as it was and the edit is kept.
  ArchiveBackup backed = back_up_archive(job, path);
  if (!backed.ok) return keep_edit(settings, path, backed.why, backed.before_in, change);
  if (backed.have_backup) fault_point("backup");

  // The pack, checked against what it was meant to store whatever its exit
  // status, and flushed before the backup may go.
  PackCheck packed = run_and_check_pack(job, backed);
  if (packed.status == 0 && packed.written && packed.stored_problem.empty()) {
    fault_point("packed");
    return clean_up_after_pack(job, backed, packed, path);
  }
  // A failed pack: the content from before goes back to the target, and the
  // edit to a set-aside name.
  std::string_view before_in = put_back_after_failed_pack(job, backed, packed, path);
  return keep_edit(settings, path, failed_pack_text(job, packed), before_in, change);
}

}  // namespace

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
  const bool archived = archived_form(settings);
  std::string real = archived ? real_target(path).value_or(std::string(path)) : std::string();
  PackJob job;
  if (archived) {
    job = plan_pack(settings, real);
    if (stream != nullptr) read_meant_through(job, *stream, change);
  }
  bool closed = true;
  if (stream != nullptr && !close_file(*stream)) {
    message("cannot close " + last_file_error());
    closed = false;
  }
  fault_point("edited");
  if (!archived) return closed;
  working_copy_made() = {};
  if (!closed) {
    return keep_edit(settings, real, "the working copy could not be closed cleanly, so it was not packed", real,
                     change);
  }
  return close_archived(settings, real, change, std::move(job));
}

}  // namespace veldmor
