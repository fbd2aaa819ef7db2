// Opening an index file for reading alone (a listing): the file and its
// archive stay as they are, and no lock makes the listing wait but the work
// directory's, taken only when another archiver's archive is unpacked.
#pragma once

#include <string>
#include <string_view>

#include "config/suite_settings.h"
#include "platform/dos_files.h"

namespace veldmor {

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

// Closes the stream and removes the working copy it was on. False when
// that could not be done (a message says so).
bool close_index_file_for_reading(const SuiteSettings& settings, IndexFileForReading& file);

}  // namespace veldmor
