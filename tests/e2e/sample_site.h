// A fresh sample installation (written by tools/make_sample) to run the
// program on as a user would: the environment of scripts/run-sample.sh,
// the log directory as the current directory, and the index files read
// back through the real archiver.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace veldmor::e2e {

using Env = std::map<std::string, std::optional<std::string>>;

struct SampleSite {
  SampleSite();  // runs the generator; throws when it fails

  test::TempDir tmp;
#ifdef _WIN32
  // On Windows AIR is a host path, and QORV.CFG's "d1 %AIR%\DOWN" must fit
  // its 49 bytes: the sample lies in a folder of its own at the top of the
  // temporary directory's drive, removed with it.
  struct ShortRoot {
    ShortRoot();
    ~ShortRoot();
    ShortRoot(const ShortRoot&) = delete;
    ShortRoot& operator=(const ShortRoot&) = delete;
    std::string path;
  } short_root;
#endif
  std::string root;  // the sample: root/c is drive C
  std::string log;   // C:\QORV\LOG, the directory worked in
  std::string work;  // C:\QORV\WORK, where the working copies go
  std::string cfg;   // C:\QORV\QORV.CFG

  // PATH, AIR and VELDMOR_DRIVES as scripts/run-sample.sh sets them (on
  // Windows AIR is the host path of the sample's C:\AIR), and the console
  // passing Shift-JIS bytes unchanged.
  Env env() const;
  test::RunResult run(const std::vector<std::string>& args,
                      const std::optional<std::string>& input = std::nullopt) const;
};

// The index file bytes of each named file of the log directory: a plain
// file as it stands, an archive unpacked with lhasa. Throws when an archive
// does not hold exactly the one member QORVIND.$$$.
std::map<std::string, std::string> index_contents(const SampleSite& site,
                                                  const std::vector<std::string>& names);

// The first bytes are those of an LZH archive ("-lh?-" at offset 2).
bool is_lzh_archive(const std::string& bytes);

// Every file in the directory, hidden ones and directories included, with
// its bytes ("<dir>" for a directory).
std::map<std::string, std::string> directory_snapshot(const std::string& dir);

// Every entry under `dir`, by its path relative to `dir`: its permission
// bits, and for a file its modification time and bytes. (A directory's own
// time is left out: it moves whenever a file comes and goes.)
std::map<std::string, std::string> tree_snapshot(const std::string& dir);

// What a run may leave behind and must not: working copies, set-aside
// copies, backups and the pack wrapper's scratch directories, in the work
// directory and the log directory.
std::vector<std::string> leftovers(const SampleSite& site);

// The header's room title field (offsets 69 to 108) filled as a title from
// the signboard file fills it: the title, then NUL bytes.
std::string with_signboard_title(std::string index, const std::string& title);

}  // namespace veldmor::e2e
