// The drive map of VELDMOR_DRIVES ("C=/srv/pc98/c;D=/mnt/d"; on Windows
// "C=D:\qorv-copy\c"): which host directory stands for a DOS drive letter,
// and which paths go through it.
//
// A suite path is one that the suite's own files give: the work directory of
// QORV.CFG and the signboard directory of CRAFT.DAT, and every file in them.
// It is the old PC's path and goes through the map once, where the file is
// used. A host path is any other: what the user types or sets (targets, AIR,
// PATH), what veldmor gives an archiver, every path of veldmor-lzh. It
// names the file as the host does and never goes through the map. On POSIX
// no host path begins with a drive, so there a path that does is a suite
// path wherever it comes from (a target or AIR written "C:\..."), except in
// veldmor-lzh, which takes host paths only and refuses it. On Windows a
// drive is the PC's own unless the path lies in a suite directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldmor {

// One entry of VELDMOR_DRIVES: the drive letter (upper case) and its host
// directory as written.
struct DriveMapping {
  char letter = 'C';
  std::string root;
};

// The entries in the order written; a letter given twice keeps its first
// entry, entries of no "L=dir" form are passed over.
std::vector<DriveMapping> drive_mappings();

// A number that changes whenever what the map gives may have changed (the
// value of VELDMOR_DRIVES): a path resolved under one number is resolved the
// same way while it stays.
std::uint64_t drive_map_generation();

// The host directory mapped to the drive letter (either case), or none.
std::optional<std::string> mapped_drive_root(char letter);

// An ASCII letter, as a drive letter must be.
bool is_drive_letter(char c);

// "L:" at the start of the path, with L a drive letter.
bool starts_with_drive(std::string_view path);

// A path with a drive and a relative rest ("C:FOO", "C:..\LOG\A.IDX") is
// relative to that drive's current directory, as on DOS: the current
// directory when the drive's mapped directory holds it (current_directory
// gives "C:\QORV\LOG"), else the drive's root. Gives the path with its rest
// made absolute ("C:\QORV\LOG\FOO"); any other path as it is.
std::string from_drive_current_directory(std::string_view path);

// Records a directory of the suite's form (QORV.CFG's td, CRAFT.DAT's
// signboard directory, as written): a path that begins with it, as the
// program builds the names of the files in it, is a suite path. One without
// a drive needs no map and is not recorded.
void note_suite_directory(std::string_view dir);

// Whether the path begins with a recorded suite directory (a separator
// after it, or the directory itself), byte for byte but for the case of the
// drive letter and the two kinds of separator. Always false while host
// paths only are taken.
bool in_suite_directory(std::string_view path);

// Forgets the recorded suite directories (for tests).
void forget_suite_directories();

// veldmor-lzh, run as a program or inside veldmor, takes host paths only:
// while this is set no path goes through the map, and on POSIX a path with
// a drive names no file. Gives the setting it replaces.
bool take_host_paths_only(bool only);
bool host_paths_only();

// The first use of each drive that a suite path names and the map does not
// hold prints, once per run, on standard error:
//   veldmor: drive Q: is not mapped to a host directory; set VELDMOR_DRIVES,
//   for example VELDMOR_DRIVES="C=/srv/pc98/c;D=/mnt/d"
void report_unmapped_drive(char letter);

// Why a path names no file when host_path gives none: for the layer's
// messages.
std::string_view unmapped_drive_reason();

}  // namespace veldmor
