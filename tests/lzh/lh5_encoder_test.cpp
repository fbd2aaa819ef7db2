// The -lh5- encoder: whatever it is given comes back byte for byte through
// lhasa's decoder and through the lhasa and jlha programs, and it packs at
// least as small as jlha does on text and index files.
#include "lzh/lh5_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lzh/lzh_fixtures.h"
#include "lzh/lzh_reader.h"
#include "lzh/lzh_writer.h"
#include "support/test_support.h"
#include "text/sjis.h"

namespace veldmor {
namespace {

using test::TempDir;

// A level 0 member holding `packed` as -lh5- data, whatever its size.
std::string lh5_member(const std::string& name, const std::string& original, const std::string& packed) {
  std::string h(2, '\0');
  h += "-lh5-";
  for (std::uint64_t v : {std::uint64_t{packed.size()}, std::uint64_t{original.size()}, std::uint64_t{0x5A8C6000}}) {
    for (int k = 0; k < 4; ++k) h += static_cast<char>((v >> (8 * k)) & 0xFF);
  }
  h += '\x20';
  h += '\0';
  h += static_cast<char>(name.size());
  h += name;
  std::uint16_t crc = lzh_crc16(original);
  h += static_cast<char>(crc & 0xFF);
  h += static_cast<char>(crc >> 8);
  h[0] = static_cast<char>(h.size() - 2);
  unsigned sum = 0;
  for (std::size_t i = 2; i < h.size(); ++i) sum += static_cast<unsigned char>(h[i]);
  h[1] = static_cast<char>(sum & 0xFF);
  return h + packed;
}

struct Input {
  const char* name;
  std::string bytes;
};

std::string repeat(const std::string& piece, std::size_t size) {
  std::string out;
  while (out.size() < size) out += piece;
  out.resize(size);
  return out;
}

std::vector<Input> inputs() {
  std::string text = test::sjis_text(300000, 3);
  return {
      {"EMPTY", ""},
      {"ONE", "x"},
      {"TWO", "ab"},
      {"ZEROS", std::string(100000, '\0')},
      {"SPACES", std::string(5000, ' ')},   // the decoder's initial window content
      {"RANDOM", test::random_bytes(70000)},
      {"TEXT", text},
      {"INDEX", test::index_like(4000)},
      // Runs longer than the longest match, and a pattern that repeats
      // from one byte back to far in the window.
      {"RUNS", repeat("a", 1000) + "b" + repeat("ab", 3000) + repeat("abcdefg", 20000)},
      {"FAR", [] {
         std::string r = test::random_bytes(8192, 11);
         return r + r + r.substr(0, 100) + test::random_bytes(8193, 12) + r.substr(1, 300);
       }()},
      {"W8191", test::sjis_text(8191, 4)},
      {"W8192", test::sjis_text(8192, 5)},
      {"W8193", test::sjis_text(8193, 6)},
      {"W16384", test::random_bytes(16384, 8) + test::sjis_text(16384, 7)},
      // One code a byte: blocks of 65535 codes and their edges.
      {"B65535", test::random_bytes(65535, 9)},
      {"B65536", test::random_bytes(65536, 10)},
      {"B131073", test::random_bytes(100000, 13) + test::sjis_text(31073, 14)},
      // Statistics that change along the way, for new tables.
      {"MIXED", test::random_bytes(20000, 15) + text.substr(0, 50000) + std::string(30000, 'z') +
                    test::index_like(2000)},
  };
}

TEST(Lh5Encoder, RoundTripsThroughLhasasDecoder) {
  for (const Input& in : inputs()) {
    SCOPED_TRACE(in.name);
    std::string packed = encode_lh5(in.bytes);
    if (in.bytes.empty()) {
      EXPECT_TRUE(packed.empty());
      continue;
    }
    std::string archive = lh5_member(in.name, in.bytes, packed) + '\0';
    std::string error;
    auto back = extract_lzh_member(archive, 0, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(*back == in.bytes) << "decoded " << back->size() << " of " << in.bytes.size() << " bytes";
  }
}

TEST(Lh5Encoder, LargeInputRoundTrips) {
  std::string big = test::sjis_text(2500000, 21) + test::random_bytes(300000, 22) + test::index_like(30000);
  std::string packed = encode_lh5(big);
  EXPECT_LT(packed.size(), big.size() / 2);
  std::string archive = lh5_member("BIG", big, packed) + '\0';
  std::string error;
  auto back = extract_lzh_member(archive, 0, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(*back == big);
}

// As a stream: the input in pieces of any size packs to the same data, a
// repeat that spans the 256 KB segments the encoder works in comes back, and
// the output may stop it.
TEST(Lh5Encoder, StreamInPiecesAcrossSegments) {
  const std::size_t segment = 256 * 1024;
  // Random bytes, and a second copy of 3,000 of them that spans the first
  // segment's end, 4,000 bytes after the first copy (inside the window).
  std::string chunk = test::random_bytes(3000, 23);
  std::string data = test::random_bytes(segment - 5000, 24) + chunk + test::random_bytes(1000, 25) + chunk +
                     std::string(segment, 'q') + test::random_bytes(5, 26);
  std::string whole = encode_lh5(data);
  for (std::size_t piece : {std::size_t{1} << 20, std::size_t{65537}, std::size_t{4093}}) {
    SCOPED_TRACE(piece);
    std::size_t at = 0;
    auto input = [&](std::string& out) {
      out = data.substr(at, std::min(piece, data.size() - at));
      at += out.size();
      return true;
    };
    std::string packed;
    std::size_t largest = 0;
    auto output = [&](std::string_view bytes) {
      packed += bytes;
      largest = std::max(largest, bytes.size());
      return true;
    };
    ASSERT_TRUE(encode_lh5_stream(input, output));
    EXPECT_TRUE(packed == whole);
    EXPECT_LT(largest, std::size_t{256} * 1024);
  }
  std::string archive = lh5_member("SEGMENTS", data, whole) + '\0';
  std::string error;
  auto back = extract_lzh_member(archive, 0, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(*back == data);
  // The second copy is found on both sides of the boundary: as literals,
  // its 2,000 bytes after the boundary would cost 2,000 more.
  EXPECT_LT(whole.size(), segment - 1000 + 1000);

  int calls = 0;
  auto give_all = [&](std::string& out) {
    out = calls++ == 0 ? data : std::string();
    return true;
  };
  auto refuse = [](std::string_view) { return false; };
  EXPECT_FALSE(encode_lh5_stream(give_all, refuse));
  auto fail_to_read = [](std::string&) { return false; };
  auto take = [](std::string_view) { return true; };
  EXPECT_FALSE(encode_lh5_stream(fail_to_read, take));
}

#ifndef _WIN32
// The independent readers (Linux programs), each run once over an archive
// of every input.
TEST(Lh5Encoder, LhasaAndJlhaExtractEveryInput) {
  TempDir dir;
  std::string archive;
  std::vector<Input> all = inputs();
  for (const Input& in : all) {
    if (in.bytes.empty()) continue;
    archive += lh5_member(in.name, in.bytes, encode_lh5(in.bytes));
  }
  archive += '\0';
  test::write_bytes(dir / "all.lzh", archive);
  test::make_dir(dir / "lhasa");
  test::make_dir(dir / "jlha");
  test::RunOptions in_lhasa;
  in_lhasa.cwd = dir / "lhasa";
  auto r = test::run_program(test::lhasa_program(), {"xq", dir / "all.lzh"}, in_lhasa);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  test::RunOptions in_jlha;
  in_jlha.cwd = dir / "jlha";
  r = test::run_program(test::jlha_program(), {"x", dir / "all.lzh"}, in_jlha);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  for (const Input& in : all) {
    if (in.bytes.empty()) continue;
    SCOPED_TRACE(in.name);
    // lhasa writes names of DOS archives in lower case.
    std::string lower;
    for (char c : std::string(in.name)) lower += ascii_lower(c);
    ASSERT_TRUE(test::file_exists(dir / ("lhasa/" + lower)));
    EXPECT_TRUE(test::read_bytes(dir / ("lhasa/" + lower)) == in.bytes);
    ASSERT_TRUE(test::file_exists(dir / ("jlha/" + std::string(in.name))));
    EXPECT_TRUE(test::read_bytes(dir / ("jlha/" + std::string(in.name))) == in.bytes);
  }
}

#endif

// jlha's -lh5- packed size of `bytes`, data only.
std::uint64_t jlha_packed_size(const std::string& bytes) {
  TempDir dir;
  std::string archive = test::jlha_archive(dir.path, "a1o5", {{"IN.DAT", bytes}});
  LzhArchive listed = list_lzh_archive(archive);
  EXPECT_TRUE(listed.ok) << listed.error;
  return listed.members.empty() ? 0 : listed.members[0].packed_size;
}

std::uint64_t our_packed_size(const std::string& bytes) {
  LzhFileToStore f{"IN.DAT", bytes, 0, 0};
  std::string error;
  auto member = lzh_member_bytes(f, 1, &error);
  EXPECT_TRUE(member) << error;
  LzhArchive listed = list_lzh_archive(*member + '\0');
  EXPECT_TRUE(listed.ok) << listed.error;
  return listed.members.empty() ? 0 : listed.members[0].packed_size;
}

TEST(Lh5Encoder, PacksAsSmallAsJlha) {
  struct Case {
    const char* name;
    std::string bytes;
    double at_most;  // our size over jlha's
  };
  std::vector<Case> cases = {
      {"Shift-JIS text", test::sjis_text(200000, 31), 1.0},
      {"short Shift-JIS text", test::sjis_text(3000, 32), 1.0},
      {"index file", test::index_like(5000), 1.0},
      {"small index file", test::index_like(40), 1.0},
      {"random", test::random_bytes(50000, 33), 1.03},
      {"zeros", std::string(50000, '\0'), 1.03},
  };
  for (const Case& c : cases) {
    std::uint64_t ours = our_packed_size(c.bytes);
    std::uint64_t theirs = jlha_packed_size(c.bytes);
    EXPECT_LE(static_cast<double>(ours), static_cast<double>(theirs) * c.at_most)
        << c.name << ": ours " << ours << ", jlha " << theirs;
    std::cout << "[ size ] " << c.name << " " << c.bytes.size() << ": ours " << ours << ", jlha " << theirs << "\n";
  }
}

}  // namespace
}  // namespace veldmor
