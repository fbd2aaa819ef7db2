// `--list`: one line per matching file that describes its header, and with
// -t what a -t run would make of its room title. Nothing is written, nothing
// is asked.
//
// Fields are separated by one tab:
//   NAME  FORUM  ROOM  KIND  TITLE
// and with -t a mark in front and the title -t would write behind:
//   MARK  NAME  FORUM  ROOM  KIND  TITLE  NEW
// MARK is '*' when the -t run would change the header, '=' when it would
// leave the header as it is, '-' when it would write nothing (NEW then says
// why, in angle brackets). A file that is no index file gives
//   NAME  not an index file      (with -t: "!  NAME  not an index file")
// and one that cannot be read "cannot be read" (the reason on standard
// error).
#pragma once

#include <string>
#include <string_view>

#include "config/suite_settings.h"

namespace veldmor {

// The listing line (with its line end) of the file at `open_path`, whose bare
// name settings.target_path holds; read_craft_dat has run for it.
// `preview_title`: with the mark and the title that -t would write.
// `unread`, when given, says whether the line is one of a file that cannot
// be read (the listing is then incomplete).
std::string list_index_file(const SuiteSettings& settings, std::string_view open_path, bool preview_title,
                            bool* unread = nullptr);

}  // namespace veldmor
