/*
 * Builds one tab-separated line for an index file, from a header read through
 * open_index_file_for_reading. The header comes either from the open stream or, for an archive
 * read in the program, from the bytes kept in `head`; both ways then share the same magic test.
 * The file is closed before the line is put together, so the line rests on the decoded record
 * alone. With the title preview, the signboard lookup is run and its title stored into a copy of
 * that record, and comparing the two gives the mark.
 */
#include "index/index_listing.h"

#include <vector>

#include "index/index_header.h"
#include "index/signboard_title.h"
#include "index/index_file_reading.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "text/escaped_text.h"
#include "text/program_message.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr char field_separator = '\t';
constexpr std::string_view not_index_file_text = "not an index file";
constexpr std::string_view cannot_read_text = "cannot be read";
constexpr std::string_view no_signboard_file_text = "<no signboard file>";
constexpr std::string_view no_room_title_text = "<no title in the signboard file>";
constexpr std::string_view read_only_text = "<read-only>";

constexpr char mark_changes = '*';
constexpr char mark_same = '=';
constexpr char mark_nothing = '-';
constexpr char mark_not_index = '!';

std::string_view kind_word(ForumKind kind) {
  switch (kind) {
    case ForumKind::HomeParty:
      return "HP";
    case ForumKind::Patio:
      return "PATIO";
    case ForumKind::Forum:
      // Leaves the switch for the return below, which also gives a value outside the enumerators a
      // word.
      break;
  }
  return "forum";
}

// Tabs go between fields, not behind the last: "a" and "b" give "a", tab, "b", line end. An empty
// field still keeps its column.
std::string joined(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += field_separator;
    line += fields[i];
  }
  line += '\n';
  return line;
}

std::string mark_field(char mark) { return std::string(1, mark); }

// The line of a file whose header could not be listed.
std::string refused_line(std::string name, std::string_view why, bool preview_title) {
  std::vector<std::string> fields;
  // The mark comes first here too, so that the name stands in the same column as on the lines of
  // listed files.
  if (preview_title) fields.push_back(mark_field(mark_not_index));
  fields.push_back(std::move(name));
  fields.emplace_back(why);
  return joined(fields);
}

// `field` is the last column: the new title, or the reason in angle brackets when the mark is '-'.
struct TitlePreview {
  char mark = mark_nothing;
  std::string field;
};

// What a -t run would do with this header: the same lookup and the same
// store into the record as that run.
TitlePreview preview_title_of(const SuiteSettings& settings, const IndexHeader& header, bool read_only) {
  // The -t run opens the file for writing (or, archived, makes sure the
  // pack may rewrite it) and skips it otherwise.
  if (read_only) return {mark_nothing, std::string(read_only_text)};
  SignboardLookupResult found = look_up_signboard_title(settings);
  if (found.outcome == SignboardLookup::NoFile) return {mark_nothing, std::string(no_signboard_file_text)};
  if (found.outcome == SignboardLookup::NoRoom) return {mark_nothing, std::string(no_room_title_text)};
  // The title goes into a copy, so the header from the file stays as it was for the comparison.
  IndexHeader after = header;
  store_signboard_title(after, found.title.title);
  // All 110 encoded bytes are compared, not the titles as shown: a difference behind a title's NUL
  // also gives '*'. edit_index_header decides by the same comparison whether to write.
  char mark = encode_index_header(after) == encode_index_header(header) ? mark_same : mark_changes;
  return {mark, escape_listing_field(field_text(after.room_title))};
}

}  // namespace

std::string list_index_file(const SuiteSettings& settings, std::string_view open_path, bool preview_title,
                            bool* unread) {
  std::string name = escape_listing_field(settings.target_path);
  IndexFileForReading file = open_index_file_for_reading(settings, open_path);
  // Set before the first return, so the caller's flag holds an answer on every path; a file that
  // is no index file leaves it false.
  if (unread != nullptr) *unread = false;
  if (file.outcome == ReadOpening::NoIndexFile) return refused_line(name, not_index_file_text, preview_title);
  auto cannot_read = [&] {
    if (unread != nullptr) *unread = true;
    return refused_line(name, cannot_read_text, preview_title);
  };
  if (file.outcome != ReadOpening::Opened) return cannot_read();
  IndexHeader header;
  // Stays Short when an archive's member held fewer than 110 bytes, which then ends as "not an
  // index file".
  HeaderRead read = HeaderRead::Short;
  if (file.from_archive) {
    // The reader keeps at most 110 bytes of the member, so an equal size means a whole header.
    if (file.head.size() == index_header_size) {
      header = decode_index_header(file.head);
      read = HeaderRead::Ok;
    }
  } else {
    read = read_index_header(file.stream, header);
  }
  // The error text is taken before the close below, which is a file operation of its own.
  if (read == HeaderRead::Error) console_err(program_message("cannot read " + last_file_error()));
  // Has to come before the returns below: it also removes a working copy and lets go of the work
  // directory. Its result does not change the line, since the header is already in memory.
  close_index_file_for_reading(settings, file);
  if (read == HeaderRead::Error) return cannot_read();
  if (read == HeaderRead::Short || !has_index_magic(header)) {
    return refused_line(name, not_index_file_text, preview_title);
  }

  std::vector<std::string> fields;
  // Holds the first place, so that front() below is the mark and not the name.
  if (preview_title) fields.emplace_back();  // the mark, known below
  fields.push_back(name);
  fields.push_back(escape_listing_field(field_text(header.forum_name)));
  fields.push_back(std::to_string(header.room_number));
  fields.emplace_back(kind_word(settings.forum_kind));
  fields.push_back(escape_listing_field(field_text(header.room_title)));
  if (preview_title) {
    TitlePreview preview = preview_title_of(settings, header, file.target_read_only);
    fields.front() = mark_field(preview.mark);
    fields.push_back(std::move(preview.field));
  }
  return joined(fields);
}

}  // namespace veldmor
