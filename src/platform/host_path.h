// Turning a path given to the file layer into a host path: the drive letters
// of suite paths mapped through VELDMOR_DRIVES ("C=/srv/pc98/c;D=/mnt/d"),
// and on POSIX '\' to '/', names looked up without regard to ASCII case, and
// "ABC." naming the file ABC.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_map.h"
#include "platform/host_path_split.h"

namespace veldmor {

// A suite path goes through the map (drive_map.h): on POSIX any path with a
// drive, on Windows one in a suite directory; a host path is not mapped.
// None for a suite path whose drive the map does not hold (on POSIX also
// without VELDMOR_DRIVES; report_unmapped_drive says so once), and on
// POSIX for a path with a drive while host paths only are taken.
// A drive with a relative rest ("C:FOO") starts from the drive's current
// directory (from_drive_current_directory): the current directory when the
// mapped root holds it, else the root.
// Each component that does not exist under its exact name is replaced by
// the first case-insensitive match in its directory (in byte order; a
// directory is preferred for components before the last); a component
// with no match at all stays as written.
std::optional<std::string> host_path(std::string_view path);

// The separator that ends the directory `dir` as it is written on this
// host: on POSIX '/' for a host path and '\\' for a suite path (one with a
// drive); on Windows '\\'.
char directory_separator_for(std::string_view dir);

// A host path that could also be read as the old PC's path, through
// VELDMOR_DRIVES, has that second reading here (on Windows a path whose
// drive the map holds): for a message when the host path names nothing.
// None on POSIX, where a path with a drive is read the suite's way.
std::optional<std::string> suite_reading_of(std::string_view host);

// Directory listings are read once and cached for the run. The file
// functions of this layer keep them up to date; a look that finds no match,
// and every search, first checks the directory's modification time and
// reads it again when it changed (or changed too recently to tell). A name
// the cache holds is used without another look at the disk. A name
// beginning with '.' (the program's own hidden files; DOS has no such
// names) is taken as written, without a look at the listing.
// This forgets every listing. It also forgets the current directory, which
// is asked for once, as the program never changes it (a test that does
// calls this).
void forget_directory_cache();

// Call after a program was run, which may have changed any directory: every
// listing is kept but no longer trusted. A name is then taken when it exists
// as written (one look at the disk); any other look checks the directory's
// modification time first, as above, so that a listing is read again only
// where something changed.
void distrust_directory_cache();

enum class EntryKind { File, Directory, Other };  // links count as their target

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
  // Kept out of the directory search: a name beginning with '.' on POSIX;
  // the hidden or system attribute on Windows.
  bool hidden = false;
};

// The entries of a host directory in byte order of their names, "." and
// ".." left out, from the cache (read once per run). None when the
// directory cannot be read.
std::optional<std::vector<DirectoryEntry>> list_host_directory(std::string_view host_dir);

// The bare name under which the existing file at `host` is stored, as a
// listing of its directory gives it.
std::string stored_name(std::string_view host);

// host_path, also telling whether the last name is no symbolic link, as the
// trusted listing of its directory shows (POSIX, from the directory read):
// a look at the name itself would tell no more. False whenever the listing
// does not tell, for a name the program made itself, and on Windows, which
// keeps no listings.
std::optional<std::string> host_path(std::string_view path, bool& listed_no_link);

// Keep the cache right after the program created, renamed or deleted a file
// at a host path (as host_path returned it). A caller that knows the new
// name's kind (a file it made) says so, which spares a look at it.
void note_file_added(std::string_view host, std::optional<EntryKind> kind = std::nullopt);
void note_file_removed(std::string_view host);
// Both at once, for a rename from `from` to `to`.
void note_file_renamed(std::string_view from, std::string_view to, std::optional<EntryKind> kind = std::nullopt);

}  // namespace veldmor
