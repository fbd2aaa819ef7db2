// File services with DOS behaviour on the host. Paths are in the suite's
// form or host form; this layer alone maps drives, separators and case (see
// host_path.h). Every failure is returned to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace veldmor {

// An open file, closed with close_file. It moves but cannot be copied, so
// that no second record closes a handle the system has since given to
// another file: a moved-from file holds no handle. Assigning onto a file
// that is still open hands that file's handle to the source instead.
struct DosFile {
  std::intptr_t handle = -1;  // a file descriptor, or a Windows HANDLE
  std::string name;  // the path it was opened by, for error texts
  bool read_only = false;  // the file may not be opened for writing
  std::uint64_t size = 0;  // its size when it was opened (0 when created)

  DosFile() = default;
  DosFile(std::intptr_t open_handle, std::string path) : handle(open_handle), name(std::move(path)) {}
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept
      : handle(std::exchange(other.handle, -1)),
        name(std::move(other.name)),
        read_only(other.read_only),
        size(other.size) {}
  DosFile& operator=(DosFile&& other) noexcept {
    std::swap(handle, other.handle);
    std::swap(name, other.name);
    std::swap(read_only, other.read_only);
    std::swap(size, other.size);
    return *this;
  }
};

// Only regular files (or links to them) open; a read-only file (owner-write
// bit clear) is never opened for writing, also when running as root.
enum class OpenMode {
  Read,       // binary, read only
  ReadWrite,  // binary, update in place; refused for read-only files
  Create,     // binary, create or truncate for writing; refused for read-only files
};

enum class SeekFrom { Start, Current, End };

std::optional<DosFile> open_file(std::string_view path, OpenMode mode);

// Reads up to `count` bytes into `out` (replacing its content). Fewer bytes
// than asked means the end of the file. False on a read error.
bool read_file(DosFile& file, std::size_t count, std::string& out);

// Reads up to `count` bytes from `offset` on into `out`, as read_file
// does, without moving the stream's position.
bool read_file_at(DosFile& file, std::uint64_t offset, std::size_t count, std::string& out);

// Writes all of `bytes`; false when that could not be done.
bool write_file(DosFile& file, std::string_view bytes);

// Writes all of `bytes` at `offset` from the start of the file without
// moving the stream's position; false when that could not be done.
bool write_file_at(DosFile& file, std::uint64_t offset, std::string_view bytes);

bool seek_file(DosFile& file, std::int64_t offset, SeekFrom from);

// Closes the file (the handle is released in any case); false when the
// system reported an error, for instance from flushing.
bool close_file(DosFile& file);

// The whole file read as text: every CR is dropped, a Ctrl-Z byte ends it.
std::optional<std::string> read_text_file(std::string_view path);

// The whole file's bytes as they stand, into `bytes` (whose room is used
// again); false when it cannot be opened or read (last_file_error says why).
bool read_whole_file(std::string_view path, std::string& bytes);

// The first `count` bytes of the file, or all when it is shorter, into
// `bytes` (whose room is used again); false as for read_whole_file.
bool read_file_start(std::string_view path, std::size_t count, std::string& bytes);

// A normal file of that name exists: a regular file (or a link to one) whose
// name does not begin with '.'; directories never count.
bool normal_file_exists(std::string_view path);

// Deleting a read-only file, or renaming onto one, is refused.
bool delete_file(std::string_view path);
bool rename_file(std::string_view from, std::string_view to, bool of_a_file = false);

// Renames like rename_file, but never onto an existing name: false, with
// nothing renamed, when `to` names anything (a dangling link included).
bool rename_file_new(std::string_view from, std::string_view to, bool of_a_file = false);

// For both renames: `of_a_file` says that `from` is a regular file the
// caller made itself (a temporary of its own), which spares the look at
// what is renamed.

// delete_file for a name that a look just made (with nothing run since
// that could change it) showed to be a regular file its owner may write:
// removed without another look at it.
bool delete_writable_file(std::string_view path);

// What a name stands for, a symbolic link not followed (on Windows, any
// reparse point counts as a link).
enum class NameKind { Missing, File, Directory, Link, Other };
NameKind name_kind(std::string_view path);

// The path of the file itself that `path` names: `path` when it is no
// symbolic link, else where the chain of links ends (a relative target is
// taken from the directory of its link), whether or not a file is there.
// None when a link cannot be read, loops, or (on Windows, where links are
// not followed) is there at all; last_file_error says why.
std::optional<std::string> link_followed_path(std::string_view path);

// The number of names (hard links) of the existing file at `path`; none
// when it cannot be looked at (last_file_error says why).
std::optional<std::uint64_t> name_count(std::string_view path);

// Both paths name one existing file (one of them may be a second name).
bool is_same_file(std::string_view a, std::string_view b);

// Gives the file at `from` the second name `to` (a hard link), which must
// not exist. False where that cannot be done (no links on the file system,
// or on Windows, where the attributes belong to the file and not to the
// name); last_file_error says why. `of_a_file`: the caller has just seen
// that `from` is a regular file, which spares a look at the new name.
bool link_file(std::string_view from, std::string_view to, bool of_a_file = false);

// Copies the file through a temporary file beside `to`, renamed over it at
// the end, so a failed copy leaves no half-written destination. The copy
// keeps the source's modification time (as DOS's copy did) and the
// permission bits of the destination it replaces (a new one: the default). The
// temporary's name begins with copy_temporary_prefix; one that a stopped
// process left holds no data of its own and may be removed. The copy is
// flushed to the disk before the rename unless `flush` says otherwise: a
// copy that only stands in for its source while another program runs, and
// whose source is itself not on the disk, gains nothing from the flush.
enum class CopyFlush { ToDisk, NoFlush };
bool copy_file(std::string_view from, std::string_view to, CopyFlush flush = CopyFlush::ToDisk);
constexpr std::string_view copy_temporary_prefix = ".veldmor-copy-";

// Whether files can be made in the directory (given as a search's prefix:
// "LOG\", "/srv/log/", or empty for the current one): a hidden temporary
// is created there and removed again. On false, last_file_error says why.
bool can_create_files_in(std::string_view dir_prefix);

struct FileStamp {
  bool exists = false;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  // Which file it is, where names can share a file (POSIX); 0 on Windows.
  std::uint64_t device = 0, inode = 0;
  // A regular file (links followed), its permission bits (07777) as
  // permission_bits gives them, and its number of names (hard links): 0
  // where the look does not tell (stat_file on Windows).
  bool regular = false;
  std::uint32_t bits = 0;
  std::uint64_t names = 0;
};
FileStamp stat_file(std::string_view path);

// The same look at a file that is to be there: none when it cannot be
// looked at, and last_file_error says why. It tells the number of names on
// both hosts.
std::optional<FileStamp> look_at_file(std::string_view path);

// open_file, also giving the look at the file opened (as look_at_file gives
// it, from the open's own look: no call more).
std::optional<DosFile> open_file(std::string_view path, OpenMode mode, FileStamp& look);

// The look at a file that is open, as look_at_file gives it; none when it
// cannot be had (last_file_error says why).
std::optional<FileStamp> look_at_open_file(DosFile& file);

// Sets the file's modification time (`mtime_ns` as in FileStamp).
bool set_modification_time(std::string_view path, std::int64_t mtime_ns);

// The full path of the current directory: its DOS form ("C:\WORK") when a
// mapped drive holds it, else the host path.
std::string current_directory();

// The DOS form alone: none when no mapped drive holds the current directory.
std::optional<std::string> mapped_current_directory();

// The current directory as a prefix for a file name: its full path with a
// separator at the end ("C:\WORK\", "/srv/work/"), in a form that this
// layer reads back to that same directory: the DOS form when it does, else
// the host path. Empty (a file name alone names the file here) when neither
// does, as when a host name in the path holds a '\', which a path given to
// this layer reads as a separator.
std::string current_directory_prefix();

// A readable description of the last failure of a call above, beginning
// with the path as the caller gave it ("LOG\\A.IDX: file is read-only").
std::string last_file_error();

}  // namespace veldmor
