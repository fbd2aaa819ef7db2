#include "index/working_copy_making.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "index/archive_check.h"
#include "index/archiver_command.h"
#include "index/command_template.h"
#include "index/index_header.h"
#include "index/round_trip_files.h"
#include "index/stopped_run_leftovers.h"
#include "lzh/lzh_reader.h"
#include "platform/command.h"
#include "platform/dos_files.h"
#include "platform/durable_files.h"
#include "platform/held_file_bytes.h"
#include "text/escaped_text.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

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

}  // namespace

TargetForEdit look_at_target_for_edit(const SuiteSettings& settings, std::string_view path) {
  TargetForEdit result;
  target_look().reset();
  // The pack puts a new file at the path: another name of the old file
  // would go on showing the content from before.
  auto other_names = [&](const FileStamp& look) {
    if (look.names <= 1) return false;
    message(std::string(path) + " is skipped: the file has " + std::to_string(look.names) +
            " names (hard links), and the pack, which replaces it with a new file, would give the new content"
            " to this one alone");
    return true;
  };

  // The header is read through the open for writing that the pack needs;
  // only where that open fails is the file opened for reading, so that the
  // messages below say what keeps it from being worked on. The open's own
  // look at the file tells its names. A small file is read whole, and held
  // for the steps that read it again.
  FileStamp look;
  auto target = open_file(path, OpenMode::ReadWrite, look);
  const bool writable = target.has_value();
  if (!target) target = open_file(path, OpenMode::Read, look);
  if (!target) {
    // A file that cannot be opened is said as one that cannot be looked
    // at, or as one with other names, where it is that.
    std::string open_error = last_file_error();
    std::optional<FileStamp> looked = look_at_file(path);
    if (!looked) {
      message("cannot look at " + last_file_error());
    } else if (!other_names(*looked)) {
      message(open_error);
      result.inaccessible = true;
    }
    return result;
  }
  if (other_names(look)) {
    close_file(*target);  // only read
    return result;
  }
  const bool whole = target->size <= most_held_file_bytes;
  std::string bytes;
  bool read_ok = whole ? read_rest_of_open_file(*target, bytes) : read_file(*target, index_header_size, bytes);
  close_file(*target);
  if (!read_ok) {
    message("cannot read " + last_file_error());
    return result;
  }
  std::string first = bytes.substr(0, index_header_size);
  // Held for the checks of the round trip and for our own archiver, which
  // reads the archive to unpack and to update it.
  if (whole) hold_file_bytes(look, std::move(bytes));
  target_look() = look;
  // The pack replaces the target through names beside it. Asked first, so
  // that a directory where nothing may be written (a read-only file system,
  // which refuses the target for writing too) is a file the run could not
  // work on, not a read-only file.
  if (!takes_new_files(dir_prefix_of(path))) {
    message(std::string(path) + " is skipped: no file can be made beside it (" + last_file_error() +
            "); an archived index file is rewritten by the pack");
    return result;
  }
  // The pack rewrites the target, so one that may not be written is not
  // taken (the layer refuses read-only files for writing).
  auto probe = writable ? std::optional<DosFile>(DosFile{}) : open_file(path, OpenMode::ReadWrite);
  if (!probe) {
    message(std::string(path) + " cannot be written (" + last_file_error() +
            "); an archived index file is rewritten by the pack");
    result.inaccessible = true;
    return result;
  }
  close_file(*probe);
  // The working copy is made in the work directory.
  if (!takes_new_files(settings.work_dir)) {
    message(std::string(path) + " is skipped: no file can be made in the work directory (" + last_file_error() +
            ")");
    return result;
  }
  result.ok = true;
  result.first = std::move(first);
  return result;
}

bool harmless_member_name(const SuiteSettings& settings, std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  if (equals_ascii_nocase(name.substr(0, set_aside_stem.size()), set_aside_stem)) return false;
  return !exists_any(settings.work_dir + std::string(name));
}

Making make_working_copy(const SuiteSettings& settings, std::string_view path, const std::string& first,
                         WorkingCopyFor use, std::string_view archive_file, MadeForEdit* for_edit) {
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
  // The target's bytes as its open read them, for an edit (a listing reads
  // on its own); a copy, as what the file layer holds may change as the
  // unpack and the open of the working copy go on.
  std::optional<std::string> held_copy;
  if (edit && archive_file.empty() && target_look()) {
    if (const std::string* bytes = held_file_bytes(*target_look())) held_copy = *bytes;
  }
  const std::string* held = held_copy ? &*held_copy : nullptr;
  // The unpack writes every member it finds into the work directory, over
  // whatever has its name there (an edit set aside, the lock file, with an
  // empty td other index files or the archive itself): it runs only on an
  // archive of one member, which it writes as the working copy.
  // An only member of another name that the unpack may write as itself.
  std::string other_member;
  // The archive as the check before the unpack listed it, kept open for the
  // check after it while our own archiver, which only reads it, unpacks;
  // or, when the run holds the archive's bytes, listed from them.
  std::optional<LzhArchiveFile> listed_before;
  LzhArchive listed_held;
  // The working copy as the unpack left it, opened once (for an edit, for
  // reading and writing: the stream the editor gets).
  std::optional<DosFile> opened;
  auto done = [&listed_before, &opened](Making made) {
    if (listed_before) close_lzh_archive(*listed_before);  // only read
    if (opened) close_file(*opened);                      // only read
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
    ArchiveCheck members;
    if (held != nullptr) {
      listed_held = list_lzh_archive(*held);
      members = check_archive_before_unpack(listed_held, &member);
    } else {
      members = check_archive_before_unpack(archive, &member, unpack.inside ? &listed_before : nullptr);
    }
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
  // The open shows that the working copy is there; only where it fails is
  // there another look.
  FileStamp opened_look;
  opened = open_file(work, for_edit != nullptr ? OpenMode::ReadWrite : OpenMode::Read, opened_look);
  const bool there = opened.has_value() || normal_file_exists(work);
  if (!there && !looks_like_lzh(first)) {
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
  if (!there) {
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
  // The working copy's bytes, read once: for the check, and as what the
  // unpack gave.
  std::string content;
  bool read_ok = false;
  if (opened) {
    // At its start, where the editor begins, the stream stays.
    read_ok = read_file_at(*opened, 0, static_cast<std::size_t>(opened->size), content);
  } else if (auto read = read_whole_file(work)) {
    content = std::move(*read);
    read_ok = true;
  }
  WorkingCopyBytes copy;
  if (read_ok) {
    copy.bytes = &content;
  } else {
    copy.read_error = last_file_error();
  }
  // What a failed unpack left may be cut short; edited and packed, it would
  // replace the archive, and read, it would be listed as its header. The
  // archive still holds the file, so it goes.
  std::string problem;
  if (status == 0 && looks_like_lzh(first)) {
    // The member the archive records, exit status or not. Our own archiver
    // inside only reads the archive: what the run holds of it, or the
    // archive kept open, is what it unpacked.
    ArchiveCheck check = held != nullptr && unpack.inside ? check_unpacked_working_copy(*held, listed_held, copy)
                         : listed_before                 ? check_unpacked_working_copy(*listed_before, copy)
                                                         : check_unpacked_working_copy(archive, copy);
    if (!check.ok) problem = check.problem;
  }
  if (status != 0 || !problem.empty()) {
    message("the unpack command failed: " + line + " (" + exit_status_text(status) +
            (problem.empty() ? "" : ", but " + problem) + ")" + unchanged);
    if (opened) close_file(*opened);  // only read
    opened.reset();
    remove_or_say(work);
    return done(Making::Failed);
  }
  working_copy_made() = {work, std::string(path)};
  if (for_edit != nullptr) {
    if (copy.bytes != nullptr) for_edit->content = std::move(content);
    if (opened) for_edit->look = opened_look;
    for_edit->stream = std::move(opened);
    opened.reset();
  }
  return done(Making::Made);
}

}  // namespace veldmor
