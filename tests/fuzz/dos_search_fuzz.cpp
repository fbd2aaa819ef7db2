// The layer's wild-card matcher, the directory search over a fixed
// directory, and the mapping of drive paths to host paths. Input: a name, a
// NUL, a pattern.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_search.h"
#include "platform/dos_wildcard.h"
#include "platform/host_path.h"
#include "support/fuzz_support.h"
#include "text/sjis.h"

using namespace veldmor;

namespace {

// Normal files of C:\LOG (plus a hidden file and a directory, which the
// search never reports).
const std::vector<std::string> log_files = {
    "ABCD_3.IDX", "FTABI~2.IDX", "README", "abc.idx", "\x95\x5CX.IDX", "A.B.C", "Q"};

std::string drive_root() { return fuzz::scratch_dir() + "/c"; }

bool has_wild_card(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

std::string fold(std::string_view s) {
  std::string out;
  for (char c : s) out += ascii_upper(c);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::filesystem::create_directories(drive_root() + "/LOG/SUB.IDX");
  for (const auto& name : log_files) fuzz::put_file(drive_root() + "/LOG/" + name, "x");
  fuzz::put_file(drive_root() + "/LOG/.HIDDEN.IDX", "x");
  fuzz::set_env("VELDMOR_DRIVES", "C=" + drive_root());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t nul = input.find('\0');
  std::string_view name = input.substr(0, nul);
  std::string_view pattern = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  forget_directory_cache();

  bool matched = match_dos_wildcard(name, pattern);
  fuzz::check(match_dos_wildcard(name, "*.*"), "*.* matches every name");
  if (!has_wild_card(name)) {
    fuzz::check(match_dos_wildcard(name, name), "a name matches itself");
    bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) fuzz::check(match_dos_wildcard(name, fold(name)), "ASCII letters match without regard to case");
  }
  // A '*' ending the pattern's extension field only widens the match.
  if (matched && !pattern.empty() && pattern.find('.') != std::string_view::npos)
    fuzz::check(match_dos_wildcard(name, std::string(pattern.substr(0, pattern.rfind('.') + 1)) + "*"),
                "the extension '*' matches what the extension matched");

  // The search in C:\LOG reports exactly the normal files that match.
  // ("." and ".." name directories, not files.)
  if (!pattern.empty() && pattern != "." && pattern != ".." &&
      pattern.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos) {
    FoundFiles found = find_normal_files("C:\\LOG\\" + std::string(pattern));
    fuzz::check(found.dir_prefix == "C:\\LOG\\", "the prefix as written");
    fuzz::check(std::is_sorted(found.names.begin(), found.names.end()), "names in byte order");
    if (has_wild_card(pattern)) {
      std::vector<std::string> expected;
      for (const auto& f : log_files)
        if (match_dos_wildcard(f, pattern)) expected.push_back(f);
      std::sort(expected.begin(), expected.end());
      fuzz::check(found.names == expected, "wild-card search reports the matching normal files");
    } else {
      fuzz::check(found.names.size() <= 1, "one name finds at most one file");
      for (const auto& f : found.names)
        fuzz::check(std::find(log_files.begin(), log_files.end(), f) != log_files.end(),
                    "only normal files are found");
    }
  }

  // Drive paths stay under the mapped root; other drives are not mapped.
  auto mapped = host_path("C:" + std::string(name));
  fuzz::check(mapped.has_value() && mapped->rfind(drive_root() + "/", 0) == 0, "C: maps under its root");
  fuzz::check(!host_path("Q:" + std::string(name)).has_value(), "an unmapped drive gives none");
  return 0;
}
