// The index file header read from a file of fuzzed bytes: the read, the
// magic test and the text fields, and that encoding gives back exactly the
// 110 bytes read.
#include <cstring>
#include <string>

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

  if (size < index_header_size) {
    fuzz::check(read == HeaderRead::Short, "short file reads as Short");
    return 0;
  }
  fuzz::check(read == HeaderRead::Ok, "full header reads");
  auto encoded = encode_index_header(header);
  fuzz::check(std::memcmp(encoded.data(), data, index_header_size) == 0, "encode(decode) is identity");
  fuzz::check(has_index_magic(header) == (bytes.substr(0, 10) == "qorv index"), "magic test");
  auto name = field_text(header.forum_name);
  auto title = field_text(header.room_title);
  fuzz::check(name.size() <= forum_name_size && name.find('\0') == std::string_view::npos, "forum name text");
  fuzz::check(title.size() <= room_title_size && title.find('\0') == std::string_view::npos, "title text");
  return 0;
}
