/*
 * Checks the index file header in memory and on disk: raw bytes are decoded into an IndexHeader, a
 * field is read or changed, and the encoded result is compared with the bytes it came from. Most
 * tests start from one sample header whose otherwise unused bytes are filled too, so a byte lost
 * or moved on the way shows up. The last two tests go through real files, where the length of the
 * file matters as well.
 */
#include "index/index_header.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_files.h"
#include "support/file_bytes.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

constexpr std::size_t room_number_at = test::index_room_number_at;

std::string sample_header_bytes() {
  std::string leading = "qorv index file ver1.9";
  leading.resize(30, '\0');
  // The fill depends on the position (offset 30 gives 210, 31 gives 217), so bytes that were
  // swapped or shifted would not compare equal.
  for (std::size_t i = leading.size(); i < test::index_leading_area_size; ++i) leading += static_cast<char>(i * 7);
  // The title field's last byte, behind its NUL, carries nothing but must survive.
  std::string title = "title";
  title.resize(test::index_room_title_size - 1, '\0');
  return test::index_file_bytes({.leading_area = leading, .room_number = 3, .room_title = title + 'Z'});
}

TEST(IndexHeader, DecodeAndEncodeKeepEveryByte) {
  std::string bytes = sample_header_bytes();
  IndexHeader header = decode_index_header(bytes);
  auto encoded = encode_index_header(header);
  EXPECT_EQ(std::string(encoded.data(), encoded.size()), bytes);
  EXPECT_EQ(header.room_number, 3);
  // The sample sets no forum name; this one is the default of index_file_bytes.
  EXPECT_EQ(field_text(header.forum_name), "FABCD");
  EXPECT_EQ(field_text(header.room_title), "title");
}

TEST(IndexHeader, ChangingTheRoomNumberChangesOnlyOffsets55And56) {
  std::string bytes = sample_header_bytes();
  IndexHeader header = decode_index_header(bytes);
  header.room_number = 12;
  auto encoded = encode_index_header(header);
  for (std::size_t i = 0; i < index_header_size; ++i) {
    if (i == room_number_at) EXPECT_EQ(encoded[i], 0x0C);
    else if (i == room_number_at + 1) EXPECT_EQ(encoded[i], 0x00);
    else EXPECT_EQ(encoded[i], bytes[i]) << "offset " << i;
  }
}

// Bytes FF FF give -1, not 65535; 34 12 gives 0x1234, the low byte first.
TEST(IndexHeader, RoomNumberIsSignedLittleEndian) {
  std::string bytes = sample_header_bytes();
  bytes[room_number_at] = '\xFF';
  bytes[room_number_at + 1] = '\xFF';
  EXPECT_EQ(decode_index_header(bytes).room_number, -1);
  bytes[room_number_at] = '\x34';
  bytes[room_number_at + 1] = '\x12';
  EXPECT_EQ(decode_index_header(bytes).room_number, 0x1234);
}

TEST(IndexHeader, MagicIsTheFirstTenBytesCaseDistinct) {
  struct Case { std::string start; bool accepted; };
  const Case cases[] = {
      {"qorv index file ver1.9", true},
      {"qorv index file ver2.5", true},
      {"qorv indexXXXXXXXXXXXX", true},
      {"QORV INDEX file ver1.9", false},
      {"qorv inde", false},
      {"xqorv index", false},
  };
  for (const auto& c : cases) {
    // The NUL fill makes the tenth byte of "qorv inde" a NUL, while the bare string below ends
    // after nine; both must be refused.
    std::string bytes(index_header_size, '\0');
    bytes.replace(0, c.start.size(), c.start);
    EXPECT_EQ(has_index_magic(decode_index_header(bytes)), c.accepted) << c.start;
    EXPECT_EQ(has_index_magic(std::string_view(c.start)), c.accepted) << c.start;
  }
}

TEST(IndexHeader, FieldWithoutNulIsShownToTheEndOfItsField) {
  std::string bytes = sample_header_bytes();
  // The twelve letters must match forum_name_size exactly, or the replacement would shift the
  // title behind it.
  bytes.replace(forum_name_offset, forum_name_size, "ABCDEFGHIJKL");
  IndexHeader header = decode_index_header(bytes);
  EXPECT_EQ(field_text(header.forum_name), "ABCDEFGHIJKL");
}

TEST(IndexHeader, ReadAndWriteOnAFileReplaceOnlyTheHeader) {
  test::TempDir dir;
  const std::string path = dir / "A.IDX";
  const std::string original = sample_header_bytes() + "the index entries behind the header";
  test::write_bytes(path, original);
  auto file = open_file(path, OpenMode::ReadWrite);
  ASSERT_TRUE(file);
  IndexHeader header;
  ASSERT_EQ(read_index_header(*file, header), HeaderRead::Ok);
  header.room_number = 12;
  // The handle has already been read from, yet the header must land at offset 0 and the entries
  // behind it stay.
  EXPECT_TRUE(write_index_header(*file, header));
  EXPECT_TRUE(close_file(*file));
  std::string expected = original;
  expected[room_number_at] = 0x0C;
  expected[room_number_at + 1] = 0x00;
  EXPECT_EQ(test::read_bytes(path), expected);
}

TEST(IndexHeader, FileShorterThanTheHeaderIsShort) {
  test::TempDir dir;
  struct Case { std::size_t size; HeaderRead result; };
  const Case cases[] = {{0, HeaderRead::Short}, {109, HeaderRead::Short}, {110, HeaderRead::Ok}};
  for (const auto& c : cases) {
    const std::string path = dir / "F.IDX";
    test::write_bytes(path, sample_header_bytes().substr(0, c.size));
    auto file = open_file(path, OpenMode::Read);
    ASSERT_TRUE(file);
    IndexHeader header;
    EXPECT_EQ(read_index_header(*file, header), c.result) << c.size;
    // Each round writes the same path again, so the handle is closed first.
    close_file(*file);
  }
}

}  // namespace
}  // namespace veldmor
