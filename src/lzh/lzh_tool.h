// veldmor-lzh: an LZH archiver with the command line of the DOS archivers.
//
//   veldmor-lzh e|x ARCHIVE [DIR]     extract every member into DIR
//   veldmor-lzh a ARCHIVE FILE...     store the files, replacing members
//   veldmor-lzh u ARCHIVE FILE...     the same, for files newer than their members
//   veldmor-lzh l|v ARCHIVE           list the members
//   veldmor-lzh t ARCHIVE             test every member's CRC
//
// An ARCHIVE without an extension that names no file is ARCHIVE.LZH. DIR
// must exist. Switches (-x or /x) go before or after the command letter or
// after the operands (there in the short form: a letter, at most two digits
// or signs): -o lets e and x replace files that exist in DIR (without it
// they extract nothing then); /?, -h and --help show the usage; every other
// switch is accepted and has no effect. On Windows, where the
// command interpreter leaves wild cards to the program, a FILE with DOS
// wild cards ('*', '?') stands for the files it matches (none: an error).
// Its messages are in English.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldmor {

// Exit codes.
constexpr int lzh_exit_ok = 0;
constexpr int lzh_exit_damaged = 1;    // damaged archive, CRC error, bad member
constexpr int lzh_exit_file = 2;       // a file could not be read or written
constexpr int lzh_exit_usage = 3;      // the command line is wrong

// The hidden temporary files that it writes beside an archive, and into the
// directory it extracts to, have names beginning with this. One that a
// stopped veldmor-lzh left holds nothing that is not still in the archive or
// in the file being stored, and may be removed.
constexpr std::string_view lzh_temporary_prefix = ".veldmor-lzh-";

// With -o, each file that an extraction replaces is kept under a hidden name
// beginning with this beside its new one until every member is in place,
// then removed; a failure puts it back. One that a stopped veldmor-lzh left
// is the file from before and is the only copy of it: nothing removes it.
constexpr std::string_view lzh_replaced_prefix = ".veldmor-replaced-";

// Runs the command line (without the program name); returns the exit code.
int run_lzh_tool(const std::vector<std::string>& args);

}  // namespace veldmor
