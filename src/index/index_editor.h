// The dialogue about one index file: show the header, change its fields
// through the numbered menu or from the signboard file, write it back.
#pragma once

#include <string_view>

#include "config/suite_settings.h"
#include "platform/dos_files.h"

namespace veldmor {

enum class EditResult {
  NotIndexFile,  // no magic (or too short): the stream was closed, nothing written
  Done,          // accepted; what the user confirmed was stored and the file closed
  StoreFailed,   // accepted, but writing, closing or packing failed (reported)
};

// `open_path` is the path the stream was opened with; it goes to
// close_index_file. Messages name the file by settings.target_path.
EditResult edit_index_header(SuiteSettings& settings, DosFile& stream, std::string_view open_path);

}  // namespace veldmor
