// The index file header: read from a file of fuzzed bytes, tested for the
// magic and shown by the editor for each forum kind (the item prompt is
// answered 0, so nothing is written). Encoding gives back the 110 bytes
// read, and the file is left as it was.
#include <cstring>
#include <string>

#include "index/index_editor.h"
#include "index/index_header.h"
#include "platform/dos_files.h"
#include "support/fuzz_support.h"

using namespace veldmor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const std::string path = fuzz::scratch_path("HEADER.IDX");
  fuzz::put_file(path, bytes);

  auto stream = open_file(path, OpenMode::Read);
  fuzz::check(stream.has_value(), "open");
  IndexHeader header;
  HeaderRead read = read_index_header(*stream, header);
  close_file(*stream);
  bool is_index = size >= index_header_size && bytes.substr(0, 10) == "qorv index";
  if (size < index_header_size) {
    fuzz::check(read == HeaderRead::Short, "short file reads as Short");
  } else {
    fuzz::check(read == HeaderRead::Ok, "full header reads");
    auto encoded = encode_index_header(header);
    fuzz::check(std::memcmp(encoded.data(), data, index_header_size) == 0, "encode(decode) is identity");
    fuzz::check(has_index_magic(header) == is_index, "magic test");
    fuzz::check(field_text(header.forum_name).find('\0') == std::string_view::npos, "forum name text");
    fuzz::check(field_text(header.room_title).find('\0') == std::string_view::npos, "title text");
  }

  for (ForumKind kind : {ForumKind::Forum, ForumKind::HomeParty, ForumKind::Patio}) {
    SuiteSettings settings;
    settings.target_path = "HEADER.IDX";
    settings.forum_kind = kind;
    settings.index_mode = 1;
    fuzz::feed_stdin("0\n0\n");
    auto rw = open_file(path, OpenMode::ReadWrite);
    fuzz::check(rw.has_value(), "open for update");
    EditResult result = edit_index_header(settings, *rw, path);
    fuzz::check(result == (is_index ? EditResult::Done : EditResult::NotIndexFile), "editor's verdict");
    fuzz::check(fuzz::get_file(path) == bytes, "a shown header leaves the file as it was");
  }
  return 0;
}
