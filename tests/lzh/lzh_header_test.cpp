// Member headers are taken and refused exactly as the decoding library's
// own reader takes them: the same runs of headers over every form and over
// every one-byte change and cut of them.
#include "lzh/lzh_header.h"

#include <gtest/gtest.h>

#include <lhasa.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lzh/lzh_handmade.h"
#include "lzh/lzh_reader.h"
#include "lzh/lzh_writer.h"

namespace veldmor {
namespace {

using test::HandMember;

// A header as a run of headers yields it.
struct Seen {
  std::uint64_t at = 0;
  std::string method;
  int level = 0;
  std::uint64_t packed = 0;
  std::uint64_t original = 0;
  std::uint16_t crc = 0;
  std::string raw;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{at " << s.at << " " << s.method << " level " << s.level << " packed " << s.packed << " original "
            << s.original << " crc " << s.crc << " raw " << s.raw.size() << " bytes}";
}

struct Memory {
  std::string_view bytes;
  std::uint64_t pos = 0;
};

int memory_read(void* handle, void* buf, size_t len) {
  auto* m = static_cast<Memory*>(handle);
  std::size_t n = std::min<std::uint64_t>(len, m->bytes.size() - m->pos);
  std::memcpy(buf, m->bytes.data() + m->pos, n);
  m->pos += n;
  return static_cast<int>(n);
}

int memory_skip(void* handle, size_t len) {
  auto* m = static_cast<Memory*>(handle);
  if (len > m->bytes.size() - m->pos) return 0;
  m->pos += len;
  return 1;
}

const LHAInputStreamType memory_stream = {memory_read, memory_skip, nullptr};

// The headers the library's reader yields from the start of `bytes`, up to
// one whose data is cut short.
std::vector<Seen> library_run(std::string_view bytes) {
  Memory memory{bytes};
  LHAInputStream* input = lha_input_stream_new(&memory_stream, &memory);
  LHAReader* reader = lha_reader_new(input);
  lha_reader_set_dir_policy(reader, LHA_READER_DIR_PLAIN);
  std::vector<Seen> run;
  while (LHAFileHeader* h = lha_reader_next_file(reader)) {
    Seen s;
    s.at = memory.pos - h->raw_data_len;
    s.method = std::string(h->compress_method, strnlen(h->compress_method, 5));
    s.level = h->header_level;
    s.packed = h->compressed_length;
    s.original = h->length;
    s.crc = h->crc;
    s.raw = std::string(reinterpret_cast<const char*>(h->raw_data), h->raw_data_len);
    run.push_back(s);
    if (s.packed > bytes.size() - memory.pos) break;
  }
  lha_reader_free(reader);
  lha_input_stream_free(input);
  return run;
}

// The same run through find_first_lzh_header and read_lzh_header.
std::vector<Seen> our_run(std::string_view bytes) {
  std::uint64_t pos = 0;
  auto lead = [&](char* out, std::size_t count) {
    std::size_t n = std::min<std::uint64_t>(count, bytes.size() - pos);
    std::memcpy(out, bytes.data() + pos, n);
    pos += n;
    return n;
  };
  auto append = [&](std::size_t count, std::string& raw) {
    if (count > bytes.size() - pos) return false;
    raw.append(bytes.substr(pos, count));
    pos += count;
    return true;
  };
  std::vector<Seen> run;
  auto first = find_first_lzh_header(lead);
  if (!first) return run;
  pos = *first;
  while (auto h = read_lzh_header(append)) {
    run.push_back({pos - h->raw.size(), h->method, h->level, h->packed_size, h->original_size, h->crc, h->raw});
    if (h->packed_size > bytes.size() - pos) break;
    pos += h->packed_size;
  }
  return run;
}

std::string member(HandMember m) { return test::hand_member(m); }

std::string unix_mode(std::uint16_t mode) { return {static_cast<char>(mode & 0xFF), static_cast<char>(mode >> 8)}; }

// Every header form the archives met carry, two members each (the second
// read without the search for a first header).
std::vector<std::string> forms() {
  std::vector<std::string> all;
  HandMember l0{.level = 0, .name = "A.TXT", .data = "abc"};
  HandMember l1{.level = 1, .name = "Note.txt", .directory = "SUB\xFF", .data = "hello"};
  HandMember l2{.level = 2, .name = "B.TXT", .data = "xyz", .os = 'U',
                .extensions = {{'\x50', unix_mode(0100644)}, {'\x54', "\x01\x02\x03\x04"}}, .header_crc = true};
  HandMember l3{.level = 3, .name = "C.TXT", .directory = "D\xFF", .data = "12", .header_crc = true};
  all.push_back(test::hand_archive({l0, l1}));
  all.push_back(test::hand_archive({l1, l2}));
  all.push_back(test::hand_archive({l2, l3}));
  all.push_back(test::hand_archive({l3, l0}));
  // Level 1 with a header CRC and an extension of a type nobody reads.
  all.push_back(test::hand_archive(
      {HandMember{.level = 1, .name = "E", .data = "e", .extensions = {{'\x7E', "zz"}}, .header_crc = true}, l0}));
  // Directory entries: a name ending in '\', a directory extension alone.
  all.push_back(test::hand_archive({HandMember{.level = 0, .method = "-lhd-", .name = "DIR\\"},
                                    HandMember{.level = 2, .method = "-lhd-", .directory = "DIR\xFFSUB\xFF"}}));
  // Symbolic links stored as directory entries "name|target", the mode in
  // a level 0 Unix area or in an extension.
  std::string area = "U";
  area += '\0';
  area += "\x10\x20\x30\x40";
  area += unix_mode(0120777);
  area += "\xE8\x03\xE8\x03";
  all.push_back(test::hand_archive(
      {HandMember{.level = 0, .method = "-lhd-", .name = "ln|target", .level0_area = area},
       HandMember{.level = 1, .method = "-lhd-", .name = "ln2|t", .extensions = {{'\x50', unix_mode(0120777)}}}}));
  // The same at level 2, whose name no checksum covers.
  all.push_back(test::hand_archive(
      {HandMember{.level = 2, .method = "-lhd-", .name = "ln3|t", .extensions = {{'\x50', unix_mode(0120777)}}}, l0}));
  // A comment after a NUL in the name; a PMarc and a LArc method.
  all.push_back(test::hand_archive({HandMember{.level = 0, .name = std::string("F.TXT\0note", 10), .data = "f"},
                                    HandMember{.level = 1, .method = "-pm0-", .name = "G", .data = "g"},
                                    HandMember{.level = 1, .method = "-lz5-", .name = "H", .data = "h"}}));
  // Level 2 from OS-9/68k, whose size leaves out its last two bytes.
  std::string os9 = member(HandMember{.level = 2, .name = "K.TXT", .data = "kk", .os = 'K'});
  os9[0] = static_cast<char>(os9[0] - 2);
  all.push_back(os9 + member(l0) + '\0');
  // The writer's own members at each level it writes.
  for (int level : {0, 1, 2}) {
    LzhFileToStore f{.name = "QORVIND.$$$", .data = "qorv index", .unix_time = 1700000000, .dos_time = 0x5A2F1E6C};
    std::string error;
    auto bytes = lzh_member_bytes(f, level, &error);
    EXPECT_TRUE(bytes) << error;
    all.push_back(bytes.value_or("") + member(l1) + '\0');
  }
  // Before the first header: a self-extracting program, and the Amiga one
  // whose mark is followed by a header of its own that is passed over.
  all.push_back(std::string("MZ\x90") + std::string(300, 'x') + all[0]);
  all.push_back("LhASFX V1.2," + member(l0) + member(l1));
  // Methods the search does not take at the start.
  for (const char* method : {"-lzx-", "-pms-"}) {
    all.push_back(member(HandMember{.level = 1, .method = method, .name = "I", .data = "i"}) + member(l0));
  }
  return all;
}

TEST(LzhHeader, EveryFormReadsAsTheLibraryReadsIt) {
  std::vector<std::string> all = forms();
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE("form " + std::to_string(i));
    std::vector<Seen> library = library_run(all[i]);
    EXPECT_FALSE(library.empty());
    EXPECT_EQ(our_run(all[i]), library);
  }
}

// Each byte of the headers changed (to 0, 0xFF, one bit flipped low and
// high) and each cut: checksums, CRCs, sizes, levels, name lengths and
// extension chains that no longer hold are refused alike, and whatever is
// still taken is taken with the same fields.
TEST(LzhHeader, EveryChangedByteAndCutReadsAsTheLibraryReadsIt) {
  std::size_t refused = 0;
  std::vector<std::string> all = forms();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string& form = all[i];
    for (std::size_t at = 0; at < std::min<std::size_t>(form.size(), 400); ++at) {
      unsigned char was = static_cast<unsigned char>(form[at]);
      for (unsigned char to : {0x00, 0xFF, was ^ 0x01, was ^ 0x80}) {
        if (to == was) continue;
        std::string changed = form;
        changed[at] = static_cast<char>(to);
        std::vector<Seen> library = library_run(changed);
        ASSERT_EQ(our_run(changed), library) << "form " << i << ", byte " << at << " set to " << int(to);
        if (library.size() < library_run(form).size()) ++refused;
      }
    }
    for (std::size_t size = 0; size < form.size(); ++size) {
      std::string_view cut = std::string_view(form).substr(0, size);
      ASSERT_EQ(our_run(cut), library_run(cut)) << "form " << i << " cut to " << size << " bytes";
    }
  }
  EXPECT_GT(refused, 1000u);  // the changes reach the checks
}

// The listing over the forms that decide a header's fate: what is listed,
// and the message of what is refused.
TEST(LzhHeader, ListingTakesAndRefusesTheForms) {
  HandMember l2{.level = 2, .name = "B.TXT", .data = "xyz", .header_crc = true};
  std::string good = test::hand_archive({l2});
  std::string bad_crc = good;
  bad_crc[27] = static_cast<char>(bad_crc[27] ^ 1);
  std::string bad_sum = test::hand_archive({HandMember{.level = 0, .name = "A", .data = "a"}});
  bad_sum[1] = static_cast<char>(bad_sum[1] + 1);
  std::string no_name = test::hand_archive({HandMember{.level = 1, .name = "", .data = "a"}});
  std::string unmarked = test::hand_archive({l2}, false);
  std::string lzx = test::hand_member(HandMember{.level = 1, .method = "-lzx-", .name = "I", .data = "i"});
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    std::size_t members;
    std::string error;
  } cases[] = {
      {"header CRC holds", good, true, 1, ""},
      {"header CRC broken", bad_crc, false, 0, "damaged: the member at offset 0 is unreadable"},
      {"checksum broken", bad_sum, false, 0, "damaged: the member at offset 0 is unreadable"},
      {"a file without a name", no_name, false, 0, "damaged: the member at offset 0 is unreadable"},
      {"header cut short", good.substr(0, 30), false, 0, "damaged: the member at offset 0 is unreadable"},
      {"a second header refused", unmarked + bad_crc, false, 1, 
       "damaged: the member at offset " + std::to_string(unmarked.size()) + " is unreadable"},
      {"a program before the first header", "MZ" + std::string(40, 'x') + good, false, 0,
       "not an LZH archive (it does not begin with a member header)"},
      {"a header found past the start", lzx + good, false, 0, "damaged: the member at offset 0 is unreadable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LzhArchive listed = list_lzh_archive(c.bytes);
    EXPECT_EQ(listed.ok, c.ok) << listed.error;
    EXPECT_EQ(listed.members.size(), c.members);
    EXPECT_EQ(listed.error, c.error);
  }
}

}  // namespace
}  // namespace veldmor
