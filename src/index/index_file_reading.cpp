#include "index/index_file_reading.h"

#include <optional>
#include <utility>

#include "index/archive_check.h"
#include "index/index_header.h"
#include "index/round_trip_files.h"
#include "index/stopped_run_leftovers.h"
#include "index/work_dir_lock.h"
#include "index/working_copy_making.h"
#include "lzh/lzh_reader.h"
#include "text/escaped_text.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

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

// Unpacks another archiver's archive (read from `source`, the target or its
// backup, whose first bytes are `first`) into a working copy and opens it,
// the work directory held.
IndexFileForReading unpack_for_reading(const SuiteSettings& settings, std::string_view path,
                                       const std::string& source, const std::string& first,
                                       IndexFileForReading file) {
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

}  // namespace

IndexFileForReading open_index_file_for_reading(const SuiteSettings& settings, std::string_view path) {
  // The file is looked at without a lock. Another archiver's archive is
  // unpacked under the work directory's lock, and looked at again once the
  // lock is held: an edit that held it may have stored the file anew, or
  // removed the backup that was read, in the meantime.
  bool held = false;
  for (;;) {
    IndexFileForReading file;
    auto done = [&] {
      if (held) release_work_dir();
      return std::move(file);
    };
    bool plain = !archived_form(settings);
    const std::string source = plain ? std::string(path) : file_the_next_run_reads(path);
    auto target = open_file(source, OpenMode::Read);
    if (!target) {
      message(last_file_error());
      return done();
    }
    file.target_read_only = target->read_only;
    std::string first;
    if (!plain) {
      if (!read_file(*target, index_header_size, first) || !seek_file(*target, 0, SeekFrom::Start)) {
        message("cannot read " + last_file_error());
        close_file(*target);
        return done();
      }
      // A plain index file although index files are kept archived: read
      // where it is; only an edit turns it into an archive.
      plain = has_index_magic(first);
    }
    if (plain) {
      file.outcome = ReadOpening::Opened;
      file.stream = std::move(*target);
      return done();
    }
    close_file(*target);
    if (looks_like_lzh(first)) {
      read_archive_itself(settings, source, path, file);
      return done();
    }
    // Another archiver's archive: the unpack command reads it (a backup
    // under the backup's name).
    if (!held) {
      if (!hold_work_dir_for_reading(settings)) return file;
      held = true;
      continue;
    }
    return unpack_for_reading(settings, path, source, first, std::move(file));
  }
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
