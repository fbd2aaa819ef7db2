// A QORV installation that keeps its index files archived, for whole runs of
// the program: archivers of the tests' own (copies of the fake archiver,
// tests/support/fake_archiver.cpp, on both hosts), a log directory and a
// work directory. An archive is the line "ARCHIVE" followed
// by the index file's bytes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace veldmor::test {

// A 110-byte header with the magic and room number 3, then a body that
// tells the files apart.
std::string tagged_index_file(const std::string& tag);
// The same bytes with another room number.
std::string with_room_number(std::string bytes, int room);
// Answers for one file's dialogue: room number `room`, confirmed, written.
std::string room_answers(int room);

// The fake archiver's steps of the site's own archivers: the member is the
// archive's bytes after "ARCHIVE\n"; a pack writes a hidden .packing beside
// the archive, then renames it over the archive.
inline const std::string unpack_steps = "copy-skip 8 $1 $2QORVIND.$$$\n";
// An unpack slow enough that runs started together overlap: on POSIX it
// sleeps; under wine starting the archiver alone takes longer than that,
// and a sleep would only bring a run that waits nearer its time limit.
#ifdef _WIN32
inline const std::string slow_unpack_steps = unpack_steps;
#else
inline const std::string slow_unpack_steps = "sleep 300\n" + unpack_steps;
#endif
inline const std::string pack_steps = "pack-marked $2 $1\n";

struct ArchivedSite {
  // `index_mode` "2" archived; "1" plain (the templates are given anyway).
  explicit ArchivedSite(const std::string& index_mode = "2");

  TempDir root;
  std::string qorv = root / "qorv";
  std::string log = root / "log";
  std::string work = root / "work";  // td; the program names it with a trailing '\'
  std::string bin = root / "bin";    // the archivers, first on PATH

  // Replaces one of the archivers: "unpack" (ARCHIVE DIR) or "pack"
  // (ARCHIVE FILE), or any other program name on PATH, with a fake archiver
  // doing `steps` (one a line, as fake_archiver.cpp reads them).
  void write_archiver(const std::string& name, const std::string& steps) const;

  void put_archive(const std::string& name, const std::string& index) const;
  void put_plain(const std::string& name, const std::string& index) const;
  // The index file held at the name: an archive's member or a plain file's
  // bytes; none when the file is missing.
  std::optional<std::string> index_at(const std::string& name) const;
  // Every name in the directory (hidden ones too) with its bytes.
  std::map<std::string, std::string> files_in(const std::string& dir) const;

  RunOptions options(const std::optional<std::string>& input = std::nullopt,
                     const std::map<std::string, std::optional<std::string>>& env = {}) const;
  RunResult run(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt,
                const std::map<std::string, std::optional<std::string>>& env = {}) const;
};

}  // namespace veldmor::test
