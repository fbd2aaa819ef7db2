// Signboard files from fuzzed bytes, for each forum kind and several rooms:
// the title picked, and the header field it is stored into. One call also
// goes through the file (read as text, CR dropped, Ctrl-Z ends it) with the
// title taken at once (-t).
#include <string>

#include "index/index_header.h"
#include "index/signboard_title.h"
#include "platform/dos_files.h"
#include "support/fuzz_support.h"
#include "support/index_fixture.h"

using namespace veldmor;

namespace {

void check_title(const SignboardTitle& t) {
  if (!t.found) return;
  fuzz::check(t.title.size() <= 40, "title at most 40 bytes");
  fuzz::check(t.title.find_first_of("\r\n") == std::string::npos, "a CR or LF ends the title");
  fuzz::check(t.shown.find('\r') == std::string::npos, "no CR in a text read as text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  // The text as read from a file: CRs dropped, cut at Ctrl-Z.
  std::string text;
  for (char c : raw.substr(0, raw.find('\x1A'))) {
    if (c != '\r') text += c;
  }

  const std::string fixture = fuzz::fixture_index_file();
  const IndexHeader original = decode_index_header(fixture);
  for (ForumKind kind : {ForumKind::Forum, ForumKind::HomeParty, ForumKind::Patio}) {
    for (int room : {0, 1, 3, 19}) {
      SignboardTitle t = find_signboard_title(text, kind, room);
      check_title(t);
      if (!t.found) continue;
      IndexHeader h = original;
      store_signboard_title(h, t.title);
      auto before = encode_index_header(original);
      auto after = encode_index_header(h);
      for (std::size_t i = 0; i < index_header_size; ++i) {
        if (i < room_title_offset || i == index_header_size - 1)
          fuzz::check(before[i] == after[i], "only offsets 69 to 108 change");
      }
      std::string_view stored(after.data() + room_title_offset, 40);
      fuzz::check(stored.substr(0, t.title.size()) == t.title, "the title is stored");
      fuzz::check(stored.substr(t.title.size()).find_first_not_of('\0') == std::string_view::npos,
                  "NULs behind the title");
    }
  }

  static const std::string dir = fuzz::scratch_dir() + "/";
  fuzz::put_file(dir + "ABCD_", raw);
  SuiteSettings s;
  s.signboard_dir = dir;
  s.target_path = "ABCD_3.IDX";
  s.auto_title = 1;
  s.forum_kind = static_cast<ForumKind>(size % 3);
  IndexHeader h = original;
  SignboardOutcome outcome = title_from_signboard(s, h);
  fuzz::check(outcome != SignboardOutcome::Declined, "-t never declines");
  SignboardTitle expected = find_signboard_title(text, s.forum_kind, s.forum_kind == ForumKind::Patio ? 1 : 3);
  fuzz::check((outcome == SignboardOutcome::Taken) == expected.found, "the file gives the title of its text");
  return 0;
}
