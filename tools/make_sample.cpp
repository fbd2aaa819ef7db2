// Writes a sample QORV installation for trying VELDMOR out and for whole-run
// tests: drive C with QORV (QORV.EXE, QORV.CFG, the index files in LOG, the
// work directory WORK) and the communications program (CRAFT.DAT and the
// signboard files in AIR\KANBAN).
//
//   make_sample <directory>
//
// The directory is written fresh: an earlier sample there is removed first.
// A directory that holds anything else is refused. Archived index files are
// packed with the project's LZH archiver, veldmor-lzh, from the same build.
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "make_sample_texts.h"

namespace {
// The build's veldmor-lzh (tools/CMakeLists.txt).
constexpr std::string_view lzh_archiver = VELDMOR_LZH_ARCHIVER;
}  // namespace

namespace fs = std::filesystem;

namespace veldmor::sample {
namespace {

// Marks a directory as written by this program, so it may be removed again.
constexpr std::string_view marker_name = ".veldmor-sample";

constexpr std::string_view index_magic_text = "qorv index file ver1.9";
constexpr std::size_t header_size = 110;
constexpr std::size_t room_number_offset = 55;
constexpr std::size_t forum_name_offset = 57;
constexpr std::size_t forum_name_size = 12;
constexpr std::size_t room_title_offset = 69;
constexpr std::size_t room_title_size = 41;
constexpr std::size_t index_record_size = 12;

constexpr std::size_t craft_dat_size = 23752;
constexpr std::size_t signboard_dir_offset = 0x1F04;
constexpr std::size_t signboard_dir_size = 128;
constexpr std::size_t second_dir_offset = 0x1F84;
constexpr std::size_t second_dir_size = 192;
constexpr std::size_t forum_table_offset = 11464;
constexpr std::size_t forum_record_size = 95;
constexpr std::size_t party_table_offset = 17544;
constexpr std::size_t party_record_size = 97;
constexpr std::size_t table_records = 64;
constexpr std::size_t record_id_size = 16;
constexpr std::size_t party_name_size = 77;
constexpr std::size_t party_kind_offset = 93;
constexpr std::size_t forum_name_in_record_size = 79;

constexpr std::string_view working_copy_name = "QORVIND.$$$";

[[noreturn]] void fail(const std::string& what) {
  std::cerr << "make_sample: " << what << "\n";
  std::exit(1);
}

std::string crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string right_aligned(int value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() >= width) return digits;
  return std::string(width - digits.size(), ' ') + digits;
}

void put_le16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void put_le32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A NUL-ended text into a field of `size` bytes; the text must leave room
// for its NUL.
void put_text(std::string& bytes, std::size_t at, std::size_t size, std::string_view text) {
  if (text.size() >= size) fail("text too long for its field: " + std::string(text));
  bytes.replace(at, text.size(), text);
  bytes[at + text.size()] = '\0';
}

// The stamp the sample's files carry: the evening the signboards were saved.
std::time_t sample_time() {
  std::tm when{};
  when.tm_year = 95;
  when.tm_mon = 2;
  when.tm_mday = 12;
  when.tm_hour = 22;
  when.tm_min = 41;
  when.tm_isdst = -1;
  return std::mktime(&when);
}

void set_stamp(const fs::path& path) {
  timeval times[2] = {{sample_time(), 0}, {sample_time(), 0}};
  if (::utimes(path.c_str(), times) != 0) fail("cannot set the time of " + path.string());
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) fail("cannot write " + path.string());
  set_stamp(path);
}

void make_dirs(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) fail("cannot create " + path.string() + ": " + ec.message());
}

// Removes an earlier sample; refuses a directory that is not one.
void prepare_output(const fs::path& dir) {
  std::error_code ec;
  auto status = fs::symlink_status(dir, ec);
  if (!ec && fs::exists(status)) {
    if (!fs::is_directory(status)) fail(dir.string() + " exists and is not a directory");
    bool empty = fs::is_empty(dir, ec);
    if (ec) fail("cannot read " + dir.string() + ": " + ec.message());
    if (!empty && !fs::exists(dir / marker_name))
      fail(dir.string() + " is not empty and holds no sample; not removing it");
    fs::remove_all(dir, ec);
    if (ec) fail("cannot remove " + dir.string() + ": " + ec.message());
  }
  make_dirs(dir);
  write_file(dir / marker_name, "written by make_sample; removed by its next run\n");
}

std::string signboard_bytes(const SignboardText& board) {
  std::string text(board.before_rooms);
  if (board.has_rooms) {
    text += column_header_line;
    text += '\n';
    // The title starts at offset 28 of a room line.
    for (const RoomLine& room : board.rooms) {
      text += right_aligned(room.number, 4) + " " + right_aligned(room.messages, 5) + " (" +
              right_aligned(room.unread, 4) + ") " + std::string(room.updated) + "  ";
      text += room.title;
      text += '\n';
    }
  }
  text += board.after_rooms;
  return crlf(text);
}

// The header followed by one record per message: number, offset in the
// log, length, and the month, day, hour and minute it was written.
std::string index_file_bytes(const IndexFileText& file) {
  std::string bytes(header_size + index_record_size * static_cast<std::size_t>(file.messages), '\0');
  bytes.replace(0, index_magic_text.size(), index_magic_text);
  bytes[index_magic_text.size()] = '\x1A';
  put_le16(bytes, 23, static_cast<std::uint16_t>(index_record_size));
  put_le32(bytes, 25, static_cast<std::uint32_t>(file.messages));
  put_le32(bytes, 29, 1);
  put_le32(bytes, 33, static_cast<std::uint32_t>(file.messages));
  bytes.replace(37, 8, "95/03/12");

  put_le16(bytes, room_number_offset, static_cast<std::uint16_t>(file.room_number));
  put_text(bytes, forum_name_offset, forum_name_size, file.forum_name);
  put_text(bytes, room_title_offset, room_title_size, file.room_title);
  if (!file.title_remnant.empty()) {
    std::size_t at = room_title_offset + file.room_title.size() + 1;
    if (at + file.title_remnant.size() > room_title_offset + room_title_size)
      fail("title remnant too long in " + std::string(file.file_name));
    bytes.replace(at, file.title_remnant.size(), file.title_remnant);
  }

  std::uint32_t log_offset = 0;
  for (int n = 0; n < file.messages; ++n) {
    std::size_t at = header_size + index_record_size * static_cast<std::size_t>(n);
    auto length = static_cast<std::uint16_t>(180 + (n * 37 + file.room_number * 11) % 900);
    put_le16(bytes, at, static_cast<std::uint16_t>(n + 1));
    put_le32(bytes, at + 2, log_offset);
    put_le16(bytes, at + 6, length);
    bytes[at + 8] = static_cast<char>(1 + (n / 10) % 3);
    bytes[at + 9] = static_cast<char>(1 + (n * 3) % 28);
    bytes[at + 10] = static_cast<char>((n * 7) % 24);
    bytes[at + 11] = static_cast<char>((n * 13) % 60);
    log_offset += length;
  }
  return bytes;
}

std::string craft_dat_bytes() {
  std::string bytes(craft_dat_size, '\0');
  bytes[0] = '\x17';
  bytes[1] = '\x24';
  put_text(bytes, signboard_dir_offset, signboard_dir_size, signboard_dir);
  put_text(bytes, second_dir_offset, second_dir_size, second_dir);
  std::size_t at = forum_table_offset;
  for (const ForumRecord& forum : forum_records()) {
    put_text(bytes, at, record_id_size, forum.id);
    put_text(bytes, at + record_id_size, forum_name_in_record_size, forum.name);
    at += forum_record_size;
  }
  if (party_records().size() > table_records) fail("too many party records");
  at = party_table_offset;
  for (const PartyRecord& party : party_records()) {
    put_text(bytes, at, record_id_size, party.id);
    put_text(bytes, at + record_id_size, party_name_size, party.name);
    bytes[at + party_kind_offset] = static_cast<char>(party.kind);
    at += party_record_size;
  }
  return bytes;
}

// Packs `member` into a new archive with the project's archiver: the member
// file is QORVIND.$$$ in a scratch directory, so the archive holds that one
// member without a directory, dated like every other file of the sample.
void pack(const fs::path& scratch, const fs::path& archive, std::string_view member) {
  make_dirs(scratch);
  const fs::path member_file = scratch / working_copy_name;
  write_file(member_file, member);
  pid_t pid = ::fork();
  if (pid < 0) fail("cannot start " + std::string(lzh_archiver));
  if (pid == 0) {
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(null_fd, 1) < 0) _exit(126);
    std::string command(lzh_archiver), mode = "a", archive_arg = archive.string(), member_arg = member_file.string();
    char* argv[] = {command.data(), mode.data(), archive_arg.data(), member_arg.data(), nullptr};
    ::execv(command.c_str(), argv);
    _exit(127);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) fail("lost the archiver process");
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) fail("cannot run " + std::string(lzh_archiver));
  if (WEXITSTATUS(status) != 0) fail("the archiver failed on " + archive.string());
  std::error_code ec;
  fs::remove_all(scratch, ec);
  if (ec) fail("cannot remove " + scratch.string());
  set_stamp(archive);
}

void write_sample(const fs::path& root) {
  const fs::path drive_c = root / "c";
  const fs::path qorv = drive_c / "QORV";
  const fs::path log = qorv / "LOG";
  const fs::path air = drive_c / "AIR";
  const fs::path kanban = air / "KANBAN";
  for (const fs::path& dir : {qorv, log, qorv / "WORK", qorv / "DATA", qorv / "TMP", qorv / "BACKUP",
                              air, kanban, air / "DATA", air / "DOWN"})
    make_dirs(dir);

  // Only looked for, never run: the start of a DOS program will do.
  std::string exe(512, '\0');
  exe.replace(0, 2, "MZ");
  write_file(qorv / "QORV.EXE", exe);
  write_file(qorv / "QORV.CFG", crlf(qorv_cfg) + '\x1A');

  write_file(air / "CRAFT.DAT", craft_dat_bytes());
  for (const SignboardText& board : signboards())
    write_file(kanban / board.file_name, signboard_bytes(board));

  for (const IndexFileText& file : index_files()) {
    std::string bytes = index_file_bytes(file);
    if (file.storage == Storage::Plain)
      write_file(log / file.file_name, bytes);
    else
      pack(root / "scratch", log / file.file_name, bytes);
  }
  write_file(log / not_index_name, crlf(not_index_text));
}

}  // namespace
}  // namespace veldmor::sample

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_sample <directory>\n";
    return 1;
  }
  std::error_code ec;
  fs::path root = fs::absolute(argv[1], ec).lexically_normal();
  if (ec) veldmor::sample::fail(std::string("bad directory ") + argv[1]);
  if (!root.has_filename()) root = root.parent_path();
  veldmor::sample::prepare_output(root);
  veldmor::sample::write_sample(root);
  std::cout << "sample installation written to " << root.string() << "\n";
  return 0;
}
