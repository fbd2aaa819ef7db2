// veldmor-lzh t and e over an archive of fuzzed bytes: they never crash; e
// writes only files of members' names into DIR, each with the member's
// decoded data (for a file), and never over the file that was there (no -o), or, when it
// fails, leaves DIR as it was; no temporary file is left and nothing is
// written outside DIR.
#include <filesystem>
#include <set>
#include <string>

#include "lzh/lzh_reader.h"
#include "lzh/lzh_tool.h"
#include "platform/host_path.h"
#include "support/fuzz_support.h"
#include "text/sjis.h"

using namespace veldmor;

namespace {

std::set<std::string> files_under(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    names.insert(std::filesystem::relative(e.path(), dir).string());
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const std::string archive = fuzz::scratch_path("ARC.LZH");
  static const std::string out = fuzz::scratch_path("OUT");
  static const std::string kept = "KEEP.TXT";
  static const std::string kept_bytes = "a file that was there before";
  std::filesystem::remove_all(out);
  std::filesystem::create_directory(out);
  fuzz::put_file(archive, bytes);
  fuzz::put_file(out + "/" + kept, kept_bytes);
  forget_directory_cache();

  int tested = run_lzh_tool({"t", archive});
  int code = run_lzh_tool({"e", archive, out + "/"});
  forget_directory_cache();

  std::set<std::string> outside = files_under(fuzz::scratch_dir());
  for (const std::string& name : outside) {
    fuzz::check(name == "ARC.LZH" || name == "OUT" || name.rfind("OUT/", 0) == 0, "nothing outside DIR");
  }
  fuzz::check(fuzz::get_file(archive) == bytes, "the archive is left as it was");
  std::set<std::string> written = files_under(out);
  LzhArchive checked = check_lzh_bytes(bytes);
  fuzz::check((tested == 0) == checked.ok, "t succeeds exactly on a sound archive");
  if (code != 0) {
    fuzz::check(written == std::set<std::string>{kept}, "a failed extraction leaves DIR as it was");
    fuzz::check(fuzz::get_file(out + "/" + kept) == kept_bytes, "the file in DIR is unchanged");
    return 0;
  }
  fuzz::check(checked.ok, "e succeeds only on a sound archive");
  std::set<std::string> expected{kept};
  for (std::size_t i = 0; i < checked.members.size(); ++i) {
    const LzhMember& m = checked.members[i];
    if (m.is_directory) continue;
    // What the file gets: the data, or a MacBinary image's data fork.
    std::string error;
    std::string file_data;
    auto keep = [&](std::string_view piece) {
      file_data.append(piece);
      return true;
    };
    bool decoded = decode_lzh_member(bytes, m, lzh_file_data_sink(m, keep), &error) == LzhDecode::Ok;
    fuzz::check(decoded, "a member of a sound archive decodes");
    const std::string* content = &file_data;
    // The layer may find the name under another case, and takes "ABC." for
    // ABC.
    std::string found = m.name;
    if (found.size() >= 2 && found.back() == '.' && found.find('.') == found.size() - 1) found.pop_back();
    for (const std::string& w : written) {
      if (equals_ascii_nocase(w, found)) found = w;
    }
    fuzz::check(!equals_ascii_nocase(m.name, kept), "a file in DIR is never replaced without -o");
    expected.insert(found);
    fuzz::check(written.count(found) == 1, "each member is written under its name");
    fuzz::check(fuzz::get_file(out + "/" + found) == *content, "with its data");
  }
  fuzz::check(written == expected, "no other file in DIR");
  fuzz::check(fuzz::get_file(out + "/" + kept) == kept_bytes, "the file in DIR is unchanged");
  return 0;
}
