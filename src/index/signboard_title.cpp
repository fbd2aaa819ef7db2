#include "index/signboard_title.h"

#include <cstring>
#include <optional>
#include <vector>

#include "index/console_input.h"
#include "index/editor_texts.h"
#include "index/signboard_texts.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/dos_text_mode.h"
#include "text/char_class.h"
#include "text/leading_decimal.h"
#include "text/sjis.h"
#include "text/text_lines.h"

namespace veldmor {

namespace {

constexpr std::size_t marker_search_bytes = 8;  // the room marker is looked for here
constexpr std::size_t signboard_line_limit = 99;
constexpr std::size_t room_title_column = 28;
constexpr std::size_t signboard_title_limit = 40;  // bytes of a title for room_title

// The room number of a room line: its first blank-separated token read as a
// decimal number.
int room_line_number(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !is_blank(line[end])) ++end;
  return leading_decimal(line.substr(start, end - start));
}

// The title for the header: up to the first line end among the first 40
// bytes (which then also end what is shown), else the first 40 bytes,
// without a lead byte whose second byte the cut took away.
std::string cut_title(std::string_view text, std::string_view* shown) {
  std::string_view head = text.substr(0, signboard_title_limit);
  std::size_t line_end = head.find_first_of("\r\n");
  if (line_end != std::string_view::npos) {
    if (shown != nullptr) *shown = text.substr(0, line_end);
    return std::string(head.substr(0, line_end));
  }
  std::string title(head);
  if (title.size() == signboard_title_limit && is_sjis_lead_byte(title.back()) &&
      !is_sjis_trail_at(title, title.size() - 1)) {
    title.pop_back();
  }
  return title;
}

}  // namespace

RoomMarker find_room_marker(std::string_view file_name) {
  RoomMarker marker;
  std::size_t scan = file_name.size() < marker_search_bytes ? file_name.size() : marker_search_bytes;
  for (std::size_t i = 0; i < scan; ++i) {
    char c = file_name[i];
    char next = i + 1 < file_name.size() ? file_name[i + 1] : '\0';
    if (c == '_' || c == '%') {
      marker.room_number = is_digit(next) ? next - '0' : 10;
    } else if (c == '~' || c == '&') {
      marker.room_number = is_digit(next) ? 10 + (next - '0') : 20;
    } else if (c == '.') {
      marker.room_number = 0;
    } else {
      continue;
    }
    marker.name_part = std::string(file_name.substr(0, i));
    return marker;
  }
  marker.name_part = std::string(file_name.substr(0, scan));
  marker.room_number = 0;
  return marker;
}

std::string signboard_path(std::string_view signboard_dir, std::string_view name_part) {
  PathParts parts;
  parts.dir = std::string(signboard_dir);
  parts.name = std::string(name_part) + "_";
  return merge_dos_path(parts);
}

SignboardTitle find_signboard_title(std::string_view text, ForumKind kind, int wanted_room) {
  SignboardTitle result;
  TextReader reader{text};
  std::string_view line;

  if (kind == ForumKind::HomeParty) {
    if (!read_text_line(reader, signboard_line_limit, line)) return result;
    result.found = true;
    result.shown = line;  // with its line end: an empty line follows on the console
    result.title = cut_title(line, nullptr);
    return result;
  }

  bool header_seen = false;
  while (!header_seen && read_text_line(reader, signboard_line_limit, line)) {
    header_seen = line.substr(0, signboard_column_header.size()) == signboard_column_header;
  }
  if (!header_seen) return result;

  while (read_text_line(reader, signboard_line_limit, line)) {
    if (room_line_number(line) != wanted_room) continue;
    std::string_view rest;
    if (line.size() > room_title_column) rest = line.substr(room_title_column);
    // Without a line end among the 40 bytes, the user sees the rest of the
    // line (without its line end) and the header gets the 40 bytes.
    std::string_view shown = rest.substr(0, rest.find('\n'));
    result.found = true;
    result.title = cut_title(rest, &shown);
    result.shown = std::string(shown);
    return result;
  }
  return result;
}

void store_signboard_title(IndexHeader& header, std::string_view title) {
  std::size_t n = title.size() < signboard_title_limit ? title.size() : signboard_title_limit;
  std::memcpy(header.room_title.data(), title.data(), n);
  std::memset(header.room_title.data() + n, 0, signboard_title_limit - n);
}

namespace {

// The signboard file read last, as text, and the titles found in it: a
// batch run reads the same file for one room after another. Each lookup
// reads the file anew; only when its bytes are those read last does the
// text and the title found in it for a room come from here.
struct SignboardMemo {
  std::string raw;  // the file's bytes
  std::string text;  // as read as text
  struct Answer {
    ForumKind kind;
    int room;
    SignboardTitle title;
  };
  std::vector<Answer> answers;
  std::string read;  // the bytes of this lookup's read
};

const SignboardTitle& title_in(SignboardMemo& memo, ForumKind kind, int room) {
  if (memo.read != memo.raw) {
    memo.raw.swap(memo.read);
    memo.text = memo.raw;
    to_text_mode(memo.text);
    memo.answers.clear();
  }
  for (const auto& answer : memo.answers) {
    if (answer.kind == kind && answer.room == room) return answer.title;
  }
  memo.answers.push_back({kind, room, find_signboard_title(memo.text, kind, room)});
  return memo.answers.back().title;
}

}  // namespace

SignboardLookupResult look_up_signboard_title(const SuiteSettings& settings) {
  static SignboardMemo memo;
  SignboardLookupResult result;
  RoomMarker marker = find_room_marker(settings.target_path);
  result.path = signboard_path(settings.signboard_dir, marker.name_part);
  if (!read_whole_file(result.path, memo.read)) {
    result.outcome = SignboardLookup::NoFile;
    return result;
  }
  int wanted = settings.forum_kind == ForumKind::Patio ? 1 : marker.room_number;
  result.title = title_in(memo, settings.forum_kind, wanted);
  result.outcome = result.title.found ? SignboardLookup::Found : SignboardLookup::NoRoom;
  return result;
}

SignboardOutcome title_from_signboard(const SuiteSettings& settings, IndexHeader& header) {
  SignboardLookupResult found = look_up_signboard_title(settings);
  if (found.outcome == SignboardLookup::NoFile) console_out(signboard_missing_text(found.path));
  if (found.outcome != SignboardLookup::Found) return SignboardOutcome::NotFound;

  if (settings.auto_title != 0) {
    console_out(signboard_title_taken_text(found.title.shown));
  } else {
    if (!is_yes_answer(read_console_line(room_title_confirm_text(found.title.shown)))) {
      return SignboardOutcome::Declined;
    }
  }
  store_signboard_title(header, found.title.title);
  return SignboardOutcome::Taken;
}

}  // namespace veldmor
