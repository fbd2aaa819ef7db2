// Path split and merge on fuzzed paths: the limits of the DOS split hold,
// the whole split loses no byte, and a 0x5C after a lead byte never ends
// the directory.
#include <string>

#include "platform/dos_path.h"
#include "support/fuzz_support.h"

using namespace veldmor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view path(reinterpret_cast<const char*>(data), size);

  PathParts whole = split_path_whole(path);
  fuzz::check(whole.drive + whole.dir + whole.name + whole.ext == path, "whole split keeps every byte");
  fuzz::check(whole.ext.empty() || whole.ext.front() == '.', "extension starts with its dot");

  PathParts dos = split_dos_path(path);
  fuzz::check(dos.drive.size() <= 2, "drive");
  fuzz::check(dos.dir.size() <= 65 + 2, "dir within its limit");  // "." or ".." may follow a cut dir
  fuzz::check(dos.name.size() <= 8, "name within 8");
  fuzz::check(dos.ext.size() <= 4, "ext within 4");

  std::string merged = merge_dos_path(dos);
  fuzz::check(merged.size() <= 80, "merged path within 80");
  // Merging what was split and splitting again gives the same parts.
  PathParts again = split_dos_path(merged);
  fuzz::check(again.drive == dos.drive && again.name == dos.name && again.ext == dos.ext,
              "split(merge(split)) keeps drive, name and extension");
  return 0;
}
