// The files of the round trip in the work directory (the working copy
// QORVIND.$$$, its set-aside names, the copy kept while the pack runs), what
// the run remembers of the working copy it made, and the small checked file
// steps that every phase of the round trip uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/suite_settings.h"
#include "platform/dos_files.h"

namespace veldmor {

inline constexpr std::string_view working_copy_name = "QORVIND.$$$";
inline constexpr std::string_view set_aside_stem = "QORVIND.";
inline constexpr int set_aside_first = 1;
inline constexpr int set_aside_last = 999;
// The copy of the working copy kept while the pack runs, so that the edit
// survives an archiver that removes or spoils its input.
inline constexpr std::string_view keep_name = ".QORVIND.$$$.veldmor-keep";

// `work_dir` followed by "QORVIND.$$$".
std::string working_copy_path(const SuiteSettings& settings);

// `work_dir` followed by "QORVIND." and the number in three digits.
std::string set_aside_path(const SuiteSettings& settings, int number);

// `work_dir` followed by the name of the copy kept while the pack runs.
std::string keep_path(const SuiteSettings& settings);

// The number in at least three digits, with leading zeros.
std::string three_digits(int number);

// Index files are kept archived (unpacked for the edit, packed after it).
bool archived_form(const SuiteSettings& settings);

// The working copy this run made and has not yet closed, and its target:
// met at the next unpack, it is one this run left (the editor rejected it,
// or its header could not be written).
struct MadeWorkingCopy {
  std::string work;
  std::string target;
};
MadeWorkingCopy& working_copy_made();

// The working copy's bytes as they were made for the edit under way.
std::optional<std::string>& unpacked_content();
// The look at the working copy of the edit under way that the open of the
// editor's stream made, when those bytes were read through that stream.
std::optional<FileStamp>& unpacked_look();

// The look at the target of the edit under way that its open made. When
// the target is small enough, its bytes as that open read them are held by
// this stamp (held_file_bytes), for the steps that would read it again.
std::optional<FileStamp>& target_look();


// A message of the program on standard error.
void message(const std::string& text);

bool exists_any(std::string_view path);

// Both files could be read and hold the same bytes.
bool same_bytes(std::string_view a, std::string_view b);

// The first bytes of a file (as many as a header), or empty when it cannot
// be read.
std::string head_of(std::string_view path);

// The drive and directory of `path`, as a search's prefix.
std::string dir_prefix_of(std::string_view path);

// The file that the round trip works on for the target at `path`: the file
// a symbolic link leads to, since the pack replaces the file at its path.
// None (with last_file_error) when the link cannot be followed.
std::optional<std::string> real_target(std::string_view path);

// Removes a file that holds nothing to keep; a failure is said (the
// layer's error begins with the path). `known_writable`: a look just made
// showed a regular file its owner may write (delete_writable_file).
bool remove_or_say(std::string_view path, bool known_writable = false);

std::string exit_status_text(int status);

bool ends_with(std::string_view text, std::string_view end);

}  // namespace veldmor
