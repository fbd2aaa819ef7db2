// Opening an index file for the editor, directly or through the working copy
// QORVIND.$$$ when QORV keeps its index files archived, and putting it back.
// working_copy.cpp holds the round trip in its order, open then close; each
// phase's steps are in a unit of their own: stopped_run_leftovers.h (what a
// stopped run left), working_copy_making.h (the copy or unpack and its
// check), pack_steps.h (backup, pack, check, put back, keep the edit);
// reading for a listing is in index_file_reading.h.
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

#include "config/suite_settings.h"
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

}  // namespace veldmor
