// Opening an index file for the editor, directly or through the working copy
// QORVIND.$$$ when QORV keeps its index files archived, and putting it back.
//
// In the archived form nothing is lost whenever a step fails or the run is
// stopped: the target keeps its content until the pack has stored the edit;
// before the pack the file at the archive path is kept as a hidden backup
// beside it (".NAME.EXT.veldmor-backup") and the working copy as a hidden
// copy in the work directory; a pack that fails its check puts the backup
// back and leaves the edit under a set-aside name (QORVIND.001 and up).
// When the target is an LZH archive, the unpack and the pack are checked
// against the archive itself (archive_check.h), whatever the archiver's
// exit status says.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/suite_settings.h"
#include "index/backup_name.h"
#include "platform/dos_files.h"

namespace veldmor {

// Why open_index_file gave no stream.
enum class OpenRefusal {
  NotIndexFile,  // in the archived form, a file that is no LZH archive and
                 // that the unpack gave no working copy of (said on standard
                 // error): no index file
  Inaccessible,  // the file itself may not be opened as the edit needs: it
                 // is read-only, unreadable or held by another program (the
                 // reason is on standard error); it is rejected, as one that
                 // is no index file is
  NotWorkedOn,   // the target was the working copy left by an earlier run,
                 // which is set aside instead
  Failed,        // an index file or an archive that the run could not work
                 // on: no working copy could be made, the unpack failed or
                 // was refused, the file has other names, ... (said on
                 // standard error)
};

// `path` is the file to open (the found name with the directory it was found
// in). Returns a read/write stream at offset 0, or none (a message on
// standard error says why: also when the file itself could not be opened)
// and, when `refusal` is given, what kind of refusal it is.
std::optional<DosFile> open_index_file(const SuiteSettings& settings, std::string_view path,
                                       OpenRefusal* refusal = nullptr);

// Whether the editor wrote a header into the stream.
enum class HeaderChange {
  None,     // the file was only looked at (or its header written as it was)
  Written,  // a header was written
};

// Closes the stream (when given) and, in the archived form, packs the
// working copy back. False when the file could not be stored as it should
// be (a message has then been printed, naming the file that holds the edit).
// A pack that fails for a file with no header written loses nothing: the
// target keeps its content and the working copy goes; a message says so,
// and the result is true.
bool close_index_file(const SuiteSettings& settings, DosFile* stream, std::string_view path,
                      HeaderChange change = HeaderChange::Written);

// An index file opened for reading alone (a listing).
enum class ReadOpening {
  Opened,       // `stream` is open, read only
  Unreadable,   // the file could not be read, or no working copy could be made
  NoIndexFile,  // the unpack command gave no working copy (it failed)
};

struct IndexFileForReading {
  ReadOpening outcome = ReadOpening::Unreadable;
  DosFile stream;
  bool working_copy = false;  // the stream is on the working copy
  bool target_read_only = false;  // the file at the path may not be written
  // An LZH archive read by this program itself: the first bytes of its
  // index member (up to a header's size); no stream is open.
  bool from_archive = false;
  std::string head;
};

// Opens the index file at `path` for reading without changing it, and
// without a lock: a listing never makes a run wait. In the plain form, and
// for a plain index file met in the archived form, the stream is the file
// itself (it is not copied). In the archived form the file read is the one
// the next editing run would work on: where a stopped pack left a backup
// that such a run puts back, the backup (said on standard error). An LZH
// archive is read here, as the checks of the round trip read it: no command
// runs and the work directory is not touched. Any other archive is
// unpacked into the working copy (one left from before is set aside first)
// under the work directory's lock, which is let go again when the file is
// closed; when another run holds it, a listing waits once
// (work_dir_lock.h). Unless Opened, a message on standard error says why
// (said once for a busy work directory).
IndexFileForReading open_index_file_for_reading(const SuiteSettings& settings, std::string_view path);

// In the archived form, the bare names of the files that are missing in the
// directory (as a search's prefix) but have the backup that a stopped pack
// left beside them, which the next editing run puts back before its search
// meets them. Empty in the plain form.
std::vector<std::string> names_only_in_backups(const SuiteSettings& settings, std::string_view dir_prefix);

// Closes the stream and removes the working copy it was on. False when
// that could not be done (a message says so).
bool close_index_file_for_reading(const SuiteSettings& settings, IndexFileForReading& file);

// `work_dir` followed by "QORVIND.$$$".
std::string working_copy_path(const SuiteSettings& settings);

// `work_dir` followed by "QORVIND." and the number in three digits.
std::string set_aside_path(const SuiteSettings& settings, int number);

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

// Called before a directory is searched (`dir_prefix` as a search's prefix:
// "LOG\", "/srv/log/", or empty). In the archived form the first call for a
// directory in a run settles what a stopped run left there: a backup whose
// target is missing is put back, so that the search meets the file again,
// and the temporaries of unfinished copies and of a stopped veldmor-lzh
// are removed, each with a message. In the plain form
// it does nothing. open_index_file makes the same call for its file's
// directory and for the work directory.
void prepare_directory(const SuiteSettings& settings, std::string_view dir_prefix);

}  // namespace veldmor
