#include "index/pack_steps.h"

#include <cstdint>
#include <optional>

#include "index/archive_check.h"
#include "index/archiver_command.h"
#include "lzh/backup_name.h"
#include "index/command_template.h"
#include "index/index_header.h"
#include "index/round_trip_files.h"
#include "index/stopped_run_leftovers.h"
#include "lzh/lzh_reader.h"
#include "platform/durable_files.h"
#include "platform/fault_hook.h"
#include "platform/held_file_bytes.h"

namespace veldmor {

namespace {

// Gives the file at `to` the permission bits of the file at `from`; what
// went wrong, or empty. The bits already known of either (from a look this
// step made, with nothing run since that could change them) are not looked
// at again.
std::string give_bits_of(const std::string& from, const std::string& to, std::optional<std::uint32_t> from_bits,
                         std::optional<std::uint32_t> to_bits) {
  std::string error;
  auto wanted = from_bits ? from_bits : permission_bits(from, &error);
  auto now = !wanted ? std::nullopt : to_bits ? to_bits : permission_bits(to, &error);
  if (!now) return "its permission bits could not be looked at: " + error;
  if (*now == *wanted) return "";
  auto file = open_file(to, OpenMode::ReadWrite);
  if (!file) return "its permission bits could not be set as before: " + last_file_error();
  bool set = set_permission_bits(*file, *wanted, &error);
  if (!close_file(*file) && set) error = last_file_error();
  if (!set) return "its permission bits could not be set as before: " + error;
  return "";
}

// The backup was not made: `before_in` holds the content from before.
ArchiveBackup not_backed_up(std::string why, std::string before_in) {
  ArchiveBackup backed;
  backed.ok = false;
  backed.why = std::move(why);
  backed.before_in = std::move(before_in);
  return backed;
}

}  // namespace

PackJob plan_pack(const SuiteSettings& settings, std::string_view path) {
  PackJob job;
  job.work = working_copy_path(settings);
  job.archive = build_archive_path(path);
  job.pack = archiver_command(expand_command_words(settings.pack_template, TemplateUse::Pack, job.archive, job.work));
  job.line = expand_command_template(settings.pack_template, TemplateUse::Pack, job.archive, job.work);
  job.inside = job.pack.inside.has_value();
  job.keep = keep_path(settings);
  job.meant_in = job.inside ? job.work : job.keep;
  job.backup = backup_path(path);
  job.target = std::string(path);
  return job;
}

void read_meant_through(PackJob& job, DosFile& stream, HeaderChange change) {
  if (!job.inside) return;
  constexpr std::uint32_t owner_write_bit = 0200;
  const std::optional<std::string>& made = unpacked_content();
  const std::optional<FileStamp>& made_look = unpacked_look();
  if (change == HeaderChange::None && made && made_look && made_look->size == made->size()) {
    job.meant_writable = made_look->regular && (made_look->bits & owner_write_bit) != 0;
    job.meant = *made;
    job.meant_look = made_look;
    return;
  }
  std::optional<FileStamp> look = look_at_open_file(stream);
  if (!look || look->size > most_held_file_bytes) return;
  std::string bytes;
  if (!read_file_at(stream, 0, static_cast<std::size_t>(look->size), bytes) || bytes.size() != look->size) return;
  job.meant_writable = look->regular && (look->bits & owner_write_bit) != 0;
  job.meant = std::move(bytes);
  job.meant_look = look;
}

ArchiveBackup back_up_archive(const PackJob& job, std::string_view path) {
  const std::string& archive = job.archive;
  const std::string& backup = job.backup;
  const bool inside = job.inside;
  ArchiveBackup backed;
  backed.before = stat_file(archive);
  if (!backed.before.exists) return backed;
  backed.backup_look = backed.before;
  backed.outside_runs_then = outside_runs();
  // The backup is the file that is at the archive path now, under the
  // backup name, so that whatever the pack does, the content from before
  // stays in the file it was on the disk in: a second name for the
  // archive's file where the file system has them, else the file moved.
  // Unless our own archiver updates it, which only reads it, an archive
  // is then copied in its place for the pack to update (size and time as
  // before: the copy keeps the time). A plain index file is moved, so
  // that the pack creates the archive. A power loss before the pack has
  // stored its archive leaves the backup, which the next run puts back.
  // The file's first bytes are those the open read, while it is the file
  // they were read from.
  const std::string* held = held_file_bytes(backed.before);
  std::string head = held != nullptr ? held->substr(0, index_header_size) : head_of(archive);
  backed.held = held != nullptr;
  bool plain = has_index_magic(head);
  backed.lzh_before = looks_like_lzh(head);
  // Never onto a file that took the backup's name meanwhile: neither the
  // second name nor the move replaces one.
  bool linked = !plain && link_file(archive, backup, backed.before.regular);
  if (!linked && !rename_file_new(archive, backup)) {
    std::string error = last_file_error();
    if (exists_any(backup)) return not_backed_up("the backup " + backup + " is in the way", std::string(path));
    return not_backed_up("cannot keep " + std::string(path) + " as " + backup + ": " + error, std::string(path));
  }
  bool copy_back = !plain && !(inside && linked);
  bool copied = !copy_back || copy_file(backup, archive, CopyFlush::NoFlush);
  if (!copied) {
    std::string why = "cannot copy " + backup + " to " + std::string(path) + ": " + last_file_error();
    // The archive's file keeps its name (the second name goes), or gets
    // it back.
    bool back = linked && !copied ? delete_file(backup) : rename_file(backup, archive);
    if (!back) message("cannot put " + backup + " back as " + archive + ": " + last_file_error());
    return not_backed_up(why, back ? std::string(path) : backup);
  }
  backed.have_backup = true;
  if (plain) backed.before = FileStamp{};
  return backed;
}

PackCheck run_and_check_pack(const PackJob& job, const ArchiveBackup& backed) {
  const std::string& archive = job.archive;
  const std::string& backup = job.backup;
  const std::string& meant_in = job.meant_in;
  const FileStamp& before = backed.before;
  const bool have_backup = backed.have_backup;
  const bool lzh_before = backed.lzh_before;
  PackCheck packed;
  ArchiverRun run = run_archiver_command(job.pack);
  int status = run.status;
  packed.status = status;
  FileStamp after = stat_file(archive);
  bool written = after.exists && (!before.exists || after.size != before.size || after.mtime_ns != before.mtime_ns);
  // What was meant to be stored, read once for both checks below (a read
  // that fails in the first leaves the archive unwritten, so the second
  // never meets it), unless it was read before the pack.
  std::optional<std::string> meant = job.meant;
  bool meant_read = meant.has_value();
  std::string meant_error;
  auto meant_bytes = [&]() -> const std::optional<std::string>& {
    if (!meant_read) {
      meant = read_whole_file(meant_in);
      if (!meant) meant_error = last_file_error();
    }
    meant_read = true;
    return meant;
  };
  // The archive as the pack left it, read once (when small enough to hold)
  // for the checks below.
  std::optional<std::string> now;
  bool now_read = false;
  // Our own archiver holds what it read back of the archive it wrote: while
  // the look just taken shows that file, those are its bytes.
  auto now_bytes = [&]() -> const std::optional<std::string>& {
    if (!now_read && after.size <= most_held_file_bytes) {
      const std::string* held = held_file_bytes(after);
      now = held != nullptr ? std::optional<std::string>(*held) : read_whole_file(archive);
    }
    now_read = true;
    return now;
  };
  // An archive that still holds the bytes it held before was not written,
  // whatever its time says (an archiver that rewrote what it read), unless
  // the working copy is still what the unpack gave. The bytes from before
  // are the backup's, or those the run holds of it while nothing but our
  // own archiver has run.
  auto holds_bytes_from_before = [&]() {
    bool read_now = now_bytes().has_value();
    const std::string* held = backed.held ? held_file_bytes(backed.backup_look) : nullptr;
    if (read_now && held != nullptr) return *now == *held;
    if (now) {
      auto old = read_whole_file(backup);
      return old && *old == *now;
    }
    return same_bytes(archive, backup);
  };
  if (status == 0 && written && before.exists && after.size == before.size) {
    const std::optional<std::string>& made = unpacked_content();
    bool edit_unchanged = meant_bytes() && made && *meant == *made;
    if (!edit_unchanged && holds_bytes_from_before()) written = false;
  }
  // An LZH archive must hold what was meant to be stored, whatever the
  // archiver's exit status said.
  std::string stored_problem;
  if (status == 0 && written && (lzh_before || (now_bytes() ? looks_like_lzh(*now) : is_lzh_file(archive)))) {
    ArchiveCheck check = !meant_bytes() ? ArchiveCheck{false, "cannot read " + meant_error}
                         : now_bytes()  ? check_packed_archive_bytes(archive, *now, *meant)
                                        : check_packed_archive(archive, *meant);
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

  packed.written = written;
  packed.stored_problem = std::move(stored_problem);
  packed.after = after;
  return packed;
}

bool clean_up_after_pack(const PackJob& job, const ArchiveBackup& backed, const PackCheck& packed,
                         std::string_view path) {
  const bool have_backup = backed.have_backup;
  const std::string& backup = job.backup;
  const std::string& archive = job.archive;
  // The archive keeps the permission bits the target had (a plain index
  // file turned into an archive, or an archiver that writes a new file
  // with bits of its own); the edit is stored either way. The backup's bits
  // are those of the look before the backup while no program of its own
  // has run since; the archive's those of the look after the pack.
  std::optional<std::uint32_t> backup_bits;
  if (backed.outside_runs_then == outside_runs()) backup_bits = backed.backup_look.bits;
  std::optional<std::uint32_t> archive_bits;
  if (packed.after.exists) archive_bits = packed.after.bits;
  std::string bits_problem = have_backup ? give_bits_of(backup, archive, backup_bits, archive_bits) : "";
  if (!bits_problem.empty()) message(std::string(path) + " holds the edit, but " + bits_problem);
  // The backup is the file that the look before it showed, unless a program
  // of its own has run since.
  const bool backup_writable = backup_bits && backed.backup_look.regular && (*backup_bits & 0200) != 0;
  if (have_backup) remove_or_say(backup, backup_writable);
  fault_point("cleanup");
  if (!job.inside) remove_or_say(job.keep);
  // The working copy was read before our own archiver, which only reads
  // it, ran: it is there, as that read found it. Another archiver may have
  // removed it.
  if (job.meant || normal_file_exists(job.work)) remove_or_say(job.work, job.meant.has_value() && job.meant_writable);
  return bits_problem.empty();
}

std::string failed_pack_text(const PackJob& job, const PackCheck& packed) {
  const int status = packed.status;
  const bool written = packed.written;
  const std::string& stored_problem = packed.stored_problem;
  return "the pack command failed: " + job.line + " (" + exit_status_text(status) +
         (status != 0             ? ""
          : !written              ? ", but the archive was not written"
                                  : ", but " + stored_problem) +
         ")";
}

std::string_view put_back_after_failed_pack(const PackJob& job, const ArchiveBackup& backed, const PackCheck& packed,
                                            std::string_view path) {
  const std::string& archive = job.archive;
  const std::string& backup = job.backup;
  const bool have_backup = backed.have_backup;
  const FileStamp& after = packed.after;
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
  return before_in;
}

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

}  // namespace veldmor
