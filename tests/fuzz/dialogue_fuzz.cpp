// The whole dialogue about one index file, driven by fuzzed standard input
// over a fixed index file and signboard file (menu items 1 to 4 and every
// question). Afterwards the file keeps its length, the leading area and all
// bytes behind the header; without any "y" typed nothing is written.
//
// Standard input is the fuzzed bytes followed by a tail of "0" lines, which
// ends the dialogue from any prompt within a few lines. The end of input
// itself is never reached here: once read, it stays ended for the process
// (that rule is tested through the real program, with standard input closed
// at every prompt). Reaching it means the dialogue did not end.
#include <cstdio>
#include <string>

#include "index/index_editor.h"
#include "index/index_header.h"
#include "platform/dos_files.h"
#include "support/fuzz_support.h"
#include "support/index_fixture.h"

using namespace veldmor;

namespace {
// Enough "0" lines to leave any prompt, the final question included.
constexpr std::string_view ending_tail = "\n0\n0\n0\n0\n0\n0\n0\n0\n";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view typed(reinterpret_cast<const char*>(data), size);
  static const std::string dir = fuzz::scratch_dir() + "/";
  static const std::string index_path = dir + "ABCD_3.IDX";
  static const std::string fixture = fuzz::fixture_index_file();
  static const bool signboard_written = (fuzz::put_file(dir + "ABCD_", fuzz::fixture_signboard_file()), true);
  (void)signboard_written;

  fuzz::put_file(index_path, fixture);
  fuzz::feed_stdin(std::string(typed) + std::string(ending_tail));

  SuiteSettings s;
  s.target_path = "ABCD_3.IDX";
  s.signboard_dir = dir;
  s.index_mode = 1;
  s.forum_kind = static_cast<ForumKind>(size % 3);
  auto stream = open_file(index_path, OpenMode::ReadWrite);
  fuzz::check(stream.has_value(), "open");
  EditResult result = edit_index_header(s, *stream, index_path);
  fuzz::check(result == EditResult::Done, "an index file is dealt with");
  fuzz::check(!std::feof(stdin), "the dialogue ends within the tail of 0 lines");

  std::string after = fuzz::get_file(index_path);
  fuzz::check(after.size() == fixture.size(), "length kept");
  fuzz::check(after.compare(0, room_number_offset, fixture, 0, room_number_offset) == 0, "leading area kept");
  fuzz::check(after.compare(index_header_size, std::string::npos, fixture, index_header_size) == 0,
              "bytes behind the header kept");
  if (typed.find_first_of("yY") == std::string_view::npos) fuzz::check(after == fixture, "nothing confirmed, nothing written");
  if (s.forum_kind != ForumKind::Forum)
    fuzz::check(after.compare(room_number_offset, 2, fixture, room_number_offset, 2) == 0,
                "no room number for a home party or a patio");
  return 0;
}
