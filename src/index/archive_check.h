// Checks of the archive round trip against the archive itself, for targets
// that are LZH archives: whatever archiver the templates name and whatever
// its exit status says, an unpack is taken only when the working copy is the
// member the archive records, and a pack only when the archive then holds
// the working copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lzh/lzh_reader.h"

namespace veldmor {

// The result of a check: `problem` says what is wrong, for a message.
struct ArchiveCheck {
  bool ok = false;
  std::string problem;
};

// The member that holds the index file: the one whose bare name is
// QORVIND.$$$ (in any case, with or without a stored directory), or the only
// member when the archive has just one.
inline constexpr std::string_view index_member_name = "QORVIND.$$$";

// The largest index file that an archive's index member may declare: far
// more than QORV writes.
inline constexpr std::uint64_t max_index_file_size = std::uint64_t{64} << 20;

// Before the unpack: the archive at `archive_path` lists as a sound archive
// of exactly one member, a file, so that an unpack can write nothing but
// that member; its bare name goes to `member_name`. An archive that holds
// more can never come back from a round trip either (the pack's check
// wants the one member QORVIND.$$$). A member that declares more than
// max_index_file_size is refused, before anything is decoded.
// When `kept` is given and the check passes, the archive stays open there,
// listed, for check_unpacked_working_copy (the caller closes it).
ArchiveCheck check_archive_before_unpack(std::string_view archive_path, std::string* member_name,
                                         std::optional<LzhArchiveFile>* kept = nullptr);
// The same for the archive's bytes as the run holds them, listed as `listed`.
ArchiveCheck check_archive_before_unpack(const LzhArchive& listed, std::string* member_name);

// After the unpack: the archive at `archive_path` holds the index member, it
// decodes with its CRC right, and the working copy has its recorded size
// and CRC-16. The working copy's bytes are given as read (none when they
// could not be: `read_error` says why).
struct WorkingCopyBytes {
  const std::string* bytes = nullptr;
  std::string read_error;
};
ArchiveCheck check_unpacked_working_copy(std::string_view archive_path, const WorkingCopyBytes& copy);
// The same against the archive kept open by check_archive_before_unpack, as
// it was listed then (an unpack that only reads it leaves it so); it stays
// open.
ArchiveCheck check_unpacked_working_copy(LzhArchiveFile& archive, const WorkingCopyBytes& copy);
// The same against the archive's bytes as the run holds them, listed as
// `listed` (an unpack that only reads the archive leaves it so).
ArchiveCheck check_unpacked_working_copy(std::string_view archive_bytes, const LzhArchive& listed,
                                         const WorkingCopyBytes& copy);

// After the pack: the archive at `archive_path` decodes in full and holds
// exactly one member named QORVIND.$$$, whose size and CRC-16 are those of
// `stored` (the working copy's bytes).
ArchiveCheck check_packed_archive(std::string_view archive_path, std::string_view stored);
// The same for the archive's bytes as read after the pack (`archive_path`
// names it in the messages).
ArchiveCheck check_packed_archive_bytes(std::string_view archive_path, std::string_view archive_bytes,
                                        std::string_view stored);

// The archive decodes in full and its index member begins with the index
// file magic: a pack into it had finished.
ArchiveCheck check_archive_holds_index_file(std::string_view archive_path);

// The file begins with an LZH member header.
bool is_lzh_file(std::string_view path);

// Every byte of the file (the file layer's read_whole_file), or none when
// it cannot be read.
std::optional<std::string> read_whole_file(std::string_view path);

// Every byte of a file of the round trip's own (the run holds its
// directory's lock), read to the size it had when it was opened, and
// whether its owner may write it, as the open found it; none when it
// cannot be read.
std::optional<std::string> read_own_file(std::string_view path, bool& writable);

// A file already open, from where it stands to the size it had when it
// was opened; false when it cannot be read.
bool read_rest_of_open_file(DosFile& file, std::string& out);

}  // namespace veldmor
