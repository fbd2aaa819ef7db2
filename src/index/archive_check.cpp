/*
 * Judges an LZH archive around an unpack and a pack by comparing its own member records with the
 * working copy's bytes. The checks of one round trip run in order: the listing before the unpack,
 * then the index member decoded and compared with the working copy, then the repacked archive
 * compared with the stored bytes. Failures come back as an ArchiveCheck with message text, not as
 * exceptions. An archive opened here is closed on every path, except when the first check passes
 * and hands it to the caller through `kept`.
 */
#include "index/archive_check.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "index/index_header.h"
#include "lzh/lzh_reader.h"
#include "platform/dos_files.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

// Enough of the start of a file to hold a level 0, 1 or 2 member header's
// fixed part.
constexpr std::size_t lzh_probe_size = 32;

ArchiveCheck fail(std::string problem) { return {false, std::move(problem)}; }
ArchiveCheck pass() { return {true, ""}; }

// Four upper-case digits with leading zeros, so 0x1A gives "001A"; with the terminator that takes
// five of the eight bytes.
std::string crc_text(std::uint16_t crc) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(crc));
  return text;
}

// Gives positions in `archive.members`, not copies. A directory entry of that name does not count.
std::vector<std::size_t> members_named_index(const LzhArchive& archive) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < archive.members.size(); ++i) {
    const LzhMember& m = archive.members[i];
    if (!m.is_directory && equals_ascii_nocase(m.name, index_member_name)) found.push_back(i);
  }
  return found;
}

// `index` means something only when `ok` is true; a failed pick leaves it 0, which is also a valid
// position.
struct MemberPick {
  bool ok = false;
  std::size_t index = 0;
  std::string problem;
};

// The member named QORVIND.$$$, or the only member.
MemberPick pick_index_member(const LzhArchive& archive) {
  std::vector<std::size_t> named = members_named_index(archive);
  // A match by name wins however many other members there are: with README.TXT and QORVIND.$$$ the
  // pick is position 1.
  if (named.size() == 1) return {true, named.front(), ""};
  if (named.size() > 1) {
    return {false, 0, "the archive holds " + std::to_string(named.size()) + " members named " +
                          std::string(index_member_name)};
  }
  // No member has the name, so a lone file is taken whatever it is called. Directory entries are
  // left out of the count: one directory and one file still give the file.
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

bool read_rest_of_open_file(DosFile& file, std::string& out) {
  return read_file(file, static_cast<std::size_t>(file.size), out);
}

// The call inside has two arguments and so goes to the file layer's overload, not back to this
// one.
std::optional<std::string> read_whole_file(std::string_view path) {
  std::string all;
  if (!read_whole_file(path, all)) return std::nullopt;
  return all;
}

// `writable` is set as soon as the open succeeds, so it may have changed even when the result is
// none; when the open fails it keeps the caller's value.
std::optional<std::string> read_own_file(std::string_view path, bool& writable) {
  auto file = open_file(path, OpenMode::Read);
  if (!file) return std::nullopt;
  writable = !file->read_only;
  std::string all;
  bool ok = read_rest_of_open_file(*file, all);
  // Closed before either result is tested, so a failed read does not leave the file open. A failed
  // close also discards the bytes.
  bool closed = close_file(*file);
  if (!ok || !closed) return std::nullopt;
  return all;
}

// A file that cannot be opened or read gives false, the same answer as a file of another kind.
bool is_lzh_file(std::string_view path) {
  auto file = open_file(path, OpenMode::Read);
  if (!file) return false;
  std::string first;
  bool ok = read_file(*file, lzh_probe_size, first);
  close_file(*file);
  return ok && looks_like_lzh(first);
}

namespace {

// The archive opened and listed, or why not (`damaged` begins the problem
// of a damaged archive).
std::optional<LzhArchiveFile> open_listed(std::string_view archive_path, ArchiveCheck& failed,
                                          std::string_view damaged = "the archive is damaged: ") {
  std::string error;
  auto archive = open_lzh_archive(archive_path, &error);
  if (!archive) {
    failed = fail("cannot read " + error);
    return std::nullopt;
  }
  // The file is open by now although its listing failed, so it has to be closed here; the caller
  // gets none and has nothing to close. An archive that is returned is the caller's to close.
  if (!archive->listed.ok) {
    failed = fail(std::string(damaged) + archive->listed.error);
    close_lzh_archive(*archive);  // only read
    return std::nullopt;
  }
  return archive;
}

}  // namespace

ArchiveCheck check_archive_before_unpack(std::string_view archive_path, std::string* member_name,
                                         std::optional<LzhArchiveFile>* kept) {
  ArchiveCheck failed;
  auto opened = open_listed(archive_path, failed);
  if (!opened) return failed;
  ArchiveCheck check = check_archive_before_unpack(opened->listed, member_name);
  // Exactly one side ends up owning the open archive. When the check fails, or no `kept` was
  // given, it is closed here and `*kept` is not touched.
  if (check.ok && kept != nullptr) {
    *kept = std::move(*opened);
  } else {
    close_lzh_archive(*opened);  // only read
  }
  return check;
}

ArchiveCheck check_archive_before_unpack(const LzhArchive& archive, std::string* member_name) {
  if (!archive.ok) return fail("the archive is damaged: " + archive.error);
  // The member's name is not tested, only reported. The size limit is inclusive: 67108864 bytes
  // pass, 67108865 are refused. `member_name` is written only on a pass.
  if (archive.members.size() == 1 && !archive.members.front().is_directory) {
    const LzhMember& member = archive.members.front();
    // An archive built to fill the disk is refused before it is decoded.
    if (member.original_size > max_index_file_size) {
      return fail(member_label(member) + " declares " + std::to_string(member.original_size) +
                  " bytes, more than an index file holds (" + std::to_string(max_index_file_size) + " at most)");
    }
    if (member_name != nullptr) *member_name = member.name;
    return pass();
  }
  if (archive.members.empty()) return fail("the archive holds no member");
  // A single member that gets this far can only be a directory, as a single file has returned
  // above.
  if (archive.members.size() == 1) {
    return fail("the archive's only member " + lzh_member_path(archive.members.front()) +
                " is a directory");
  }
  // Names may hold any byte: lzh_member_path shows them escaped.
  std::string names;
  // Keeps the message short for a large archive: with seven members it gives the count 7, five
  // paths and then ", ...".
  constexpr std::size_t names_shown = 5;
  for (std::size_t i = 0; i < archive.members.size() && i < names_shown; ++i) {
    names += (i == 0 ? "" : ", ") + lzh_member_path(archive.members[i]) +
             (archive.members[i].is_directory ? " (a directory entry)" : "");
  }
  if (archive.members.size() > names_shown) names += ", ...";
  return fail("the archive holds " + std::to_string(archive.members.size()) + " members (" + names +
              "), not the index file " + std::string(index_member_name) + " alone");
}

namespace {

// The working copy against the member the archive records, once that has
// decoded with its CRC right.
ArchiveCheck compare_working_copy(const LzhMember& member, const WorkingCopyBytes& copy) {
  if (copy.bytes == nullptr) return fail("cannot read the working copy " + copy.read_error);
  // Size goes first: it needs no pass over the bytes, and a difference in length gets its own
  // message.
  const std::uint64_t size = copy.bytes->size();
  if (size != member.original_size) {
    return fail("the working copy holds " + std::to_string(size) + " bytes, " + member_label(member) + " " +
                std::to_string(member.original_size));
  }
  std::uint16_t crc = lzh_crc16(*copy.bytes);
  if (crc != member.crc) {
    return fail("the working copy's CRC-16 is " + crc_text(crc) + ", " + member_label(member) + "'s " +
                crc_text(member.crc));
  }
  return pass();
}

}  // namespace

ArchiveCheck check_unpacked_working_copy(std::string_view archive_path, const WorkingCopyBytes& copy) {
  ArchiveCheck failed;
  auto archive = open_listed(archive_path, failed);
  if (!archive) return failed;
  ArchiveCheck check = check_unpacked_working_copy(*archive, copy);
  close_lzh_archive(*archive);  // only read
  return check;
}

ArchiveCheck check_unpacked_working_copy(LzhArchiveFile& archive, const WorkingCopyBytes& copy) {
  MemberPick pick = pick_index_member(archive.listed);
  if (!pick.ok) return fail(pick.problem);
  const LzhMember member = archive.listed.members[pick.index];
  std::string error;
  // No sink is given: the decoded bytes are not kept, as the result and the recorded size and CRC
  // are all the comparison needs. A failure to read the archive is reported apart from damage in
  // the member.
  LzhDecode decoded = decode_lzh_member(archive, member, nullptr, &error);
  if (decoded == LzhDecode::Unreadable) return fail("cannot read " + error);
  if (decoded != LzhDecode::Ok) return fail(member_label(member) + " is damaged: " + error);
  return compare_working_copy(member, copy);
}

ArchiveCheck check_unpacked_working_copy(std::string_view archive_bytes, const LzhArchive& listed,
                                         const WorkingCopyBytes& copy) {
  if (!listed.ok) return fail("the archive is damaged: " + listed.error);
  MemberPick pick = pick_index_member(listed);
  if (!pick.ok) return fail(pick.problem);
  const LzhMember& member = listed.members[pick.index];
  std::string error;
  // The archive is already in memory, so every result but Ok is reported as damage.
  if (decode_lzh_member(archive_bytes, member, nullptr, &error) != LzhDecode::Ok) {
    return fail(member_label(member) + " is damaged: " + error);
  }
  return compare_working_copy(member, copy);
}

namespace {

// Stricter than pick_index_member: a lone member under another name is not accepted here, though
// it passes both checks around the unpack.
ArchiveCheck check_packed(const LzhArchive& archive, std::string_view stored) {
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

}  // namespace

ArchiveCheck check_packed_archive(std::string_view archive_path, std::string_view stored) {
  return check_packed(check_lzh_archive(archive_path), stored);
}

ArchiveCheck check_packed_archive_bytes(std::string_view archive_path, std::string_view archive_bytes,
                                        std::string_view stored) {
  // Named as check_lzh_archive names an archive it reads from its file.
  LzhArchive archive = check_lzh_bytes(archive_bytes);
  // The path serves only as the prefix of the error text; nothing is read from it here.
  if (!archive.ok) archive.error = std::string(archive_path) + ": " + archive.error;
  return check_packed(archive, stored);
}

ArchiveCheck check_archive_holds_index_file(std::string_view archive_path) {
  ArchiveCheck failed;
  auto archive = open_listed(archive_path, failed, "it is no sound LZH archive: ");
  if (!archive) return failed;
  const LzhArchive& listed = archive->listed;
  // Picked before the loop, so that an archive without a clear index member is refused without
  // decoding anything.
  MemberPick pick = pick_index_member(listed);
  if (!pick.ok) {
    close_lzh_archive(*archive);
    return fail(pick.problem);
  }
  // Every member decodes; of the index member the header's bytes are kept.
  std::string head;
  for (std::size_t i = 0; i < listed.members.size(); ++i) {
    if (listed.members[i].is_directory) continue;
    auto keep_head = [&](std::string_view piece) {
      // The header may arrive split over several pieces: each adds only what is still lacking, and
      // later pieces add nothing. A member shorter than the header leaves `head` short.
      if (head.size() < index_header_size) head.append(piece.substr(0, index_header_size - head.size()));
      return true;
    };
    std::string error;
    // Only the picked member gets the sink; the others are decoded just for their result, and the
    // first that fails ends the check.
    LzhDecode decoded = decode_lzh_member(*archive, listed.members[i], i == pick.index ? LzhSink(keep_head) : nullptr, &error);
    if (decoded != LzhDecode::Ok) {
      close_lzh_archive(*archive);
      if (decoded == LzhDecode::Unreadable) return fail("cannot read " + error);
      return fail(member_label(listed.members[i]) + " is damaged: " + error);
    }
  }
  close_lzh_archive(*archive);  // only read
  // The label is taken from `listed` after the close, so this relies on close_lzh_archive leaving
  // the listing in place.
  if (!has_index_magic(head)) return fail(member_label(listed.members[pick.index]) + " is no index file");
  return pass();
}

}  // namespace veldmor
