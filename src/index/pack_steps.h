// The steps of the close in the archived form, in the order close_archived
// (working_copy.cpp) takes them: the pack planned, the file at the archive
// path kept as a backup, the pack run and what it stored checked, then
// either the clean-up (backup, keep copy and working copy go) or the backup
// put back and the edit kept under a set-aside name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/suite_settings.h"
#include "index/archiver_command.h"
#include "index/working_copy.h"
#include "platform/dos_files.h"

namespace veldmor {

// One pack of the working copy into the archive at the target's path.
struct PackJob {
  std::string work;     // the working copy
  std::string archive;  // where the pack writes
  ArchiverCommand pack;
  std::string line;  // the pack command as shown in messages
  // Our own archiver, run inside, neither changes nor removes the file it
  // stores, nor writes into the archive it updates: it writes a new archive
  // and renames it into place.
  bool inside = false;
  std::string keep;     // the copy kept for the pack (unless inside)
  std::string meant_in;  // the file that holds what the pack is meant to store
  std::string backup;   // the backup name beside the archive
  std::string target;   // the target's path, as the round trip names it
  // What the pack is meant to store, when it was read before the pack ran
  // (our own archiver inside, which only reads it); else it is read from
  // `meant_in` after the pack.
  std::optional<std::string> meant;
  bool meant_writable = false;  // that read showed a file its owner may write
  // The look at the working copy that went with that read, when it was
  // read through the editor's stream: its bytes are held by it once the
  // stream is closed, for our own archiver to take.
  std::optional<FileStamp> meant_look;
};

PackJob plan_pack(const SuiteSettings& settings, std::string_view path);

// For our own archiver inside, which only reads the working copy: what it
// is to store, read through the editor's stream on the working copy before
// that closes (nothing else writes it after), with the stream's look at the
// file. Where the editor wrote nothing through the stream, that is what the
// unpack made and the open of the stream looked at, as the run holds them.
// Nothing is read for another archiver, or where the look or the read
// fails (then it is read from the file after the close, as before).
void read_meant_through(PackJob& job, DosFile& stream, HeaderChange change);

// The file at the archive path kept under the backup name.
struct ArchiveBackup {
  bool ok = true;           // false: not made; `why` says why and `before_in` holds the content from before
  std::string why;
  std::string before_in;
  bool have_backup = false;  // a backup was made (the archive path had a file)
  bool lzh_before = false;   // that file was an LZH archive
  FileStamp before;          // the archive as the pack meets it (none for a plain file, which is moved)
  // The look at the file at the archive path before the backup (the
  // backup's file), and outside_runs() then: its permission bits are the
  // backup's while no program of its own has run since.
  FileStamp backup_look;
  unsigned long outside_runs_then = 0;
  // The run holds the bytes of the archive's file as the look before the
  // backup found it (held_file_bytes by backup_look): while they are held,
  // they are the backup's bytes.
  bool held = false;
};

// Keeps the file now at the archive path as the backup: a second name for
// it where the file system has them, else the file moved; an archive is
// then copied back in its place for the pack to update (unless our own
// archiver updates it, which only reads it). Never onto a file that took
// the backup's name meanwhile.
ArchiveBackup back_up_archive(const PackJob& job, std::string_view path);

// What the pack did, as checked after it.
struct PackCheck {
  int status = 0;
  bool written = false;        // the archive was written
  std::string stored_problem;  // what is wrong with what it stores, or empty
  FileStamp after;             // the archive after the pack
};

// Runs the pack and checks it: the archive must have been written, an LZH
// archive must hold what was meant to be stored (whatever the exit status
// said), and it is on the disk before its backup may go.
PackCheck run_and_check_pack(const PackJob& job, const ArchiveBackup& backed);

// The pack stored the edit: the archive gets the target's permission bits
// back, and the backup, the keep copy and the working copy go. False when
// the bits could not be given (a message says so).
bool clean_up_after_pack(const PackJob& job, const ArchiveBackup& backed, const PackCheck& packed,
                         std::string_view path);

// The pack failed: the archive's file gets its content from before back
// (the backup's second name goes, or the backup is renamed back, or what
// the pack left where there was nothing is removed). Returns the file that
// holds the content from before: the target, or the backup when it could
// not be put back.
std::string_view put_back_after_failed_pack(const PackJob& job, const ArchiveBackup& backed, const PackCheck& packed,
                                            std::string_view path);

// Why the pack failed, for the messages.
std::string failed_pack_text(const PackJob& job, const PackCheck& packed);

// The pack failed (or could not start). An edit goes to a set-aside name.
// `work` may be gone (an archiver that removed its input); then the copy
// kept for the pack holds the edit. `before_in` is the file that holds the
// target's content from before: the target itself, unless its backup could
// not be put back. A working copy whose header the run left as it was
// holds nothing that the target does not, and goes; then nothing is lost
// and the result is true (a message says what happened in either case).
bool keep_edit(const SuiteSettings& settings, std::string_view path, const std::string& why,
               std::string_view before_in, HeaderChange change);

}  // namespace veldmor
