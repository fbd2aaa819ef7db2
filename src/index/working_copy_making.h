// Making the working copy QORVIND.$$$ in the work directory: the target
// looked at first (can the pack replace it?), then a working copy left from
// before set aside, then a plain index file copied or an archive unpacked,
// and what the copy or the unpack left checked. The target itself is only
// read here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/suite_settings.h"
#include "platform/dos_files.h"

namespace veldmor {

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

// The target of an edit as looked at before its working copy is made.
struct TargetForEdit {
  bool ok = false;            // it can be worked on; `first` holds its first bytes
  bool inaccessible = false;  // not ok: the file itself may not be read or written
  std::string first;          // as many bytes as a header, or fewer
};

// Whether the target at `path` can go through the round trip: a single name
// (the pack replaces the file), readable, writable, with files possible
// beside it and in the work directory. Unless ok, a message says why.
TargetForEdit look_at_target_for_edit(const SuiteSettings& settings, std::string_view path);

// The bare name of an archive's only member, other than QORVIND.$$$, that an
// unpack may write into the work directory: never a name of the program's
// own files (hidden ones, the working copy and its set-aside copies), never
// one with a separator or a drive, and none that a file there has already.
bool harmless_member_name(const SuiteSettings& settings, std::string_view name);

// What an unpack for an edit hands on: the working copy open for reading
// and writing at its start (none where it could not be opened so) and its
// bytes as the unpack made them (none when they were not read here: after
// a copy, or where the read failed).
struct MadeForEdit {
  std::optional<DosFile> stream;
  std::optional<std::string> content;
  std::optional<FileStamp> look;  // the stream's open's look at the working copy
};

// Makes the working copy of the file at `path`, whose first bytes are
// `first`: a working copy left from before is set aside, then a plain index
// file is copied, an archive unpacked (from `archive_file` when given: the
// backup a listing reads in the target's place). What an unpack of an LZH archive left
// must be the member the archive records. Unless Made, a message says why.
// For an edit (`for_edit` given), the target's bytes that
// look_at_target_for_edit held stand in for the archive where nothing can
// have changed it.
Making make_working_copy(const SuiteSettings& settings, std::string_view path, const std::string& first,
                         WorkingCopyFor use, std::string_view archive_file = {}, MadeForEdit* for_edit = nullptr);

}  // namespace veldmor
