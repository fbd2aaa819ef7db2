// The -lh5- encoder: whatever bytes it is given, lhasa's decoder gives them
// back; a member written from them at the header level the first byte picks
// reads back with its name, size and CRC.
#include <string>

#include "lzh/lh5_encoder.h"
#include "lzh/lzh_reader.h"
#include "lzh/lzh_writer.h"
#include "support/fuzz_support.h"

using namespace veldmor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The packed data alone, decoded as a member whose header is elsewhere.
  std::string packed = encode_lh5(bytes);
  fuzz::check(packed.empty() == bytes.empty(), "only empty input packs to nothing");
  if (!bytes.empty()) {
    LzhMember m;
    m.name = "IN";
    m.method = "-lh5-";
    m.packed_size = packed.size();
    m.original_size = bytes.size();
    m.crc = lzh_crc16(bytes);
    std::string error;
    auto back = extract_lzh_member(packed, m, &error);
    fuzz::check(back.has_value(), "the packed data decodes");
    fuzz::check(*back == bytes, "decoding gives the input back");
  }

  int level = size > 0 ? data[0] % 3 : 1;
  LzhFileToStore f{"QORVIND.$$$", std::string(bytes), 794996430, dos_date_time(1995, 3, 12, 10, 20, 30)};
  std::string error;
  auto member = lzh_member_bytes(f, level, &error);
  fuzz::check(member.has_value(), "a member is written");
  std::string archive = *member + '\0';
  LzhArchive listed = check_lzh_bytes(archive);
  fuzz::check(listed.ok, "the member reads back");
  fuzz::check(listed.members.size() == 1 && listed.members[0].name == f.name, "one member, its name");
  fuzz::check(listed.members[0].header_level == level, "its header level");
  fuzz::check(listed.members[0].packed_size <= bytes.size(), "never larger than stored");
  auto back = extract_lzh_member(archive, 0, &error);
  fuzz::check(back.has_value() && *back == bytes, "the member's data");
  return 0;
}
