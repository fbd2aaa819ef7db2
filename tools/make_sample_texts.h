// The contents of the sample installation: QORV.CFG, the signboard files,
// the index files and the records of CRAFT.DAT. The texts are Shift-JIS
// bytes (make_sample_texts.cpp is compiled to CP932); line ends are '\n'
// here and are written as CR LF.
#pragma once

#include <span>
#include <string_view>

namespace veldmor::sample {

// QORV.CFG as a DOS editor leaves it (a Ctrl-Z follows the last line).
extern const std::string_view qorv_cfg;

// The line above the rooms of every forum and patio signboard file.
extern const std::string_view column_header_line;

struct RoomLine {
  int number;
  int messages;
  int unread;
  std::string_view updated;  // "YY/MM/DD"
  std::string_view title;
};

struct SignboardText {
  std::string_view file_name;     // "FTABI_": the name part and "_"
  std::string_view before_rooms;  // lines before the column header, or the whole file
  bool has_rooms;                 // column header and room lines follow
  std::span<const RoomLine> rooms;
  std::string_view after_rooms;
};

std::span<const SignboardText> signboards();

enum class Storage { Plain, Archived };

struct IndexFileText {
  std::string_view file_name;
  Storage storage;
  std::string_view forum_name;
  int room_number;
  std::string_view room_title;
  // Bytes left in the title field behind the title's NUL (from an older,
  // longer title); empty for a clean field.
  std::string_view title_remnant;
  int messages;
};

std::span<const IndexFileText> index_files();

// A log saved by mistake under an index file's name: no header at all.
extern const std::string_view not_index_name;
extern const std::string_view not_index_text;

// CRAFT.DAT.
extern const std::string_view signboard_dir;  // the directory at 0x1F04
extern const std::string_view second_dir;     // the directory at 0x1F84

struct ForumRecord {
  std::string_view id;    // offset 0
  std::string_view name;  // offset 16
};
std::span<const ForumRecord> forum_records();

struct PartyRecord {
  std::string_view id;    // offset 0, not read by VELDMOR
  std::string_view name;  // offset 16: the index file's name without extension
  int kind;               // offset 93: 1 a patio, else a home party
};
std::span<const PartyRecord> party_records();

}  // namespace veldmor::sample
