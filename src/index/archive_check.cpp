#include "index/archive_check.h"

#include <cstdio>
#include <vector>

#include "index/index_header.h"
#include "lzh/lzh_reader.h"
#include "platform/dos_files.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr std::size_t read_chunk_size = 65536;
// Enough of the start of a file to hold a level 0, 1 or 2 member header's
// fixed part.
constexpr std::size_t lzh_probe_size = 32;

ArchiveCheck fail(std::string problem) { return {false, std::move(problem)}; }
ArchiveCheck pass() { return {true, ""}; }

std::string crc_text(std::uint16_t crc) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(crc));
  return text;
}

std::vector<std::size_t> members_named_index(const LzhArchive& archive) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < archive.members.size(); ++i) {
    const LzhMember& m = archive.members[i];
    if (!m.is_directory && equals_ascii_nocase(m.name, index_member_name)) found.push_back(i);
  }
  return found;
}

struct MemberPick {
  bool ok = false;
  std::size_t index = 0;
  std::string problem;
};

// The member named QORVIND.$$$, or the only member.
MemberPick pick_index_member(const LzhArchive& archive) {
  std::vector<std::size_t> named = members_named_index(archive);
  if (named.size() == 1) return {true, named.front(), ""};
  if (named.size() > 1) {
    return {false, 0, "the archive holds " + std::to_string(named.size()) + " members named " +
                          std::string(index_member_name)};
  }
  std::vector<std::size_t> files;
  for (std::size_t i = 0; i < archive.members.size(); ++i) {
    if (!archive.members[i].is_directory) files.push_back(i);
  }
  if (files.size() == 1) return {true, files.front(), ""};
  if (files.empty()) return {false, 0, "the archive holds no member"};
  return {false, 0, "the archive holds " + std::to_string(files.size()) + " members, none named " +
                        std::string(index_member_name)};
}

std::string member_label(const LzhMember& m) { return "the member " + lzh_member_path(m); }

}  // namespace

std::optional<std::string> read_whole_file(std::string_view path) {
  auto file = open_file(path, OpenMode::Read);
  if (!file) return std::nullopt;
  std::string all, chunk;
  bool ok = true;
  while ((ok = read_file(*file, read_chunk_size, chunk)) && !chunk.empty()) all += chunk;
  bool closed = close_file(*file);
  if (!ok || !closed) return std::nullopt;
  return all;
}

bool is_lzh_file(std::string_view path) {
  auto file = open_file(path, OpenMode::Read);
  if (!file) return false;
  std::string first;
  bool ok = read_file(*file, lzh_probe_size, first);
  close_file(*file);
  return ok && looks_like_lzh(first);
}

ArchiveCheck check_archive_before_unpack(std::string_view archive_path, std::string* member_name) {
  auto bytes = read_whole_file(archive_path);
  if (!bytes) return fail("cannot read " + last_file_error());
  LzhArchive archive = list_lzh_archive(*bytes);
  if (!archive.ok) return fail("the archive is damaged: " + archive.error);
  if (archive.members.size() == 1 && !archive.members.front().is_directory) {
    if (member_name != nullptr) *member_name = archive.members.front().name;
    return pass();
  }
  if (archive.members.empty()) return fail("the archive holds no member");
  if (archive.members.size() == 1) {
    return fail("the archive's only member " + lzh_member_path(archive.members.front()) +
                " is a directory");
  }
  // Names may hold any byte: lzh_member_path shows them escaped.
  std::string names;
  constexpr std::size_t names_shown = 5;
  for (std::size_t i = 0; i < archive.members.size() && i < names_shown; ++i) {
    names += (i == 0 ? "" : ", ") + lzh_member_path(archive.members[i]);
  }
  if (archive.members.size() > names_shown) names += ", ...";
  return fail("the archive holds " + std::to_string(archive.members.size()) + " members (" + names +
              "), not the index file " + std::string(index_member_name) + " alone");
}

ArchiveCheck check_unpacked_working_copy(std::string_view archive_path, std::string_view working_copy_path) {
  auto bytes = read_whole_file(archive_path);
  if (!bytes) return fail("cannot read " + last_file_error());
  LzhArchive archive = list_lzh_archive(*bytes);
  if (!archive.ok) return fail("the archive is damaged: " + archive.error);
  MemberPick pick = pick_index_member(archive);
  if (!pick.ok) return fail(pick.problem);
  const LzhMember& member = archive.members[pick.index];
  std::string error;
  if (!extract_lzh_member(*bytes, pick.index, &error)) {
    return fail(member_label(member) + " is damaged: " + error);
  }
  auto copy = read_whole_file(working_copy_path);
  if (!copy) return fail("cannot read the working copy " + last_file_error());
  if (copy->size() != member.original_size) {
    return fail("the working copy holds " + std::to_string(copy->size()) + " bytes, " + member_label(member) +
                " " + std::to_string(member.original_size));
  }
  std::uint16_t crc = lzh_crc16(*copy);
  if (crc != member.crc) {
    return fail("the working copy's CRC-16 is " + crc_text(crc) + ", " + member_label(member) + "'s " +
                crc_text(member.crc));
  }
  return pass();
}

ArchiveCheck check_packed_archive(std::string_view archive_path, std::string_view stored) {
  LzhArchive archive = check_lzh_archive(archive_path);
  if (!archive.ok) return fail("the archive does not decode: " + archive.error);
  std::vector<std::size_t> named = members_named_index(archive);
  if (named.size() != 1) {
    return fail("the archive holds " + std::to_string(named.size()) + " members named " +
                std::string(index_member_name) + ", not one");
  }
  const LzhMember& member = archive.members[named.front()];
  if (member.original_size != stored.size()) {
    return fail(member_label(member) + " holds " + std::to_string(member.original_size) +
                " bytes, the working copy " + std::to_string(stored.size()));
  }
  std::uint16_t crc = lzh_crc16(stored);
  if (member.crc != crc) {
    return fail(member_label(member) + "'s CRC-16 is " + crc_text(member.crc) + ", the working copy's " +
                crc_text(crc));
  }
  return pass();
}

ArchiveCheck check_archive_holds_index_file(std::string_view archive_path) {
  auto bytes = read_whole_file(archive_path);
  if (!bytes) return fail("cannot read " + last_file_error());
  LzhArchive archive = list_lzh_archive(*bytes);
  if (!archive.ok) return fail("it is no sound LZH archive: " + archive.error);
  MemberPick pick = pick_index_member(archive);
  if (!pick.ok) return fail(pick.problem);
  std::optional<std::string> index_data;
  for (std::size_t i = 0; i < archive.members.size(); ++i) {
    if (archive.members[i].is_directory) continue;
    std::string error;
    auto data = extract_lzh_member(*bytes, i, &error);
    if (!data) return fail(member_label(archive.members[i]) + " is damaged: " + error);
    if (i == pick.index) index_data = std::move(data);
  }
  if (!index_data || !has_index_magic(*index_data)) {
    return fail(member_label(archive.members[pick.index]) + " is no index file");
  }
  return pass();
}

}  // namespace veldmor
