// Opening an index file for the editor, directly or through the working copy
// QORVIND.$$$ when QORV keeps its index files archived, and putting it back.
#pragma once

#include <optional>
#include <string_view>

#include "config/suite_settings.h"
#include "platform/dos_files.h"

namespace veldmor {

// `path` is the file to open (the found name with the directory it was found
// in). Returns a read/write stream at offset 0, or none.
std::optional<DosFile> open_index_file(const SuiteSettings& settings, std::string_view path);

// Closes the stream (when given) and, in the archived form, packs the
// working copy back. False when the file could not be stored as it should
// be (a message has then been printed).
bool close_index_file(const SuiteSettings& settings, DosFile* stream, std::string_view path);

}  // namespace veldmor
