#include "index/index_editor.h"

#include <array>
#include <cstdint>
#include <string>

#include "index/console_input.h"
#include "index/editor_texts.h"
#include "index/index_header.h"
#include "index/signboard_title.h"
#include "index/working_copy.h"
#include "platform/console.h"
#include "text/leading_decimal.h"
#include "text/program_message.h"

namespace veldmor {

namespace {

// Bytes of a typed value that a field takes; a longer value is cut there,
// even inside a double-byte character (the user sees the cut value and
// confirms it).
constexpr std::size_t forum_name_input_limit = 11;
constexpr std::size_t room_number_input_limit = 2;
constexpr std::size_t room_title_input_limit = 40;

std::string cut_input(std::string line, std::size_t limit) {
  if (line.size() > limit) line.resize(limit);
  return line;
}

// The text and its NUL go into the field; the bytes behind keep what they hold.
template <std::size_t N>
void store_field_text(std::array<char, N>& field, std::string_view text) {
  static_assert(N > 0);
  std::size_t n = text.size() < N ? text.size() : N - 1;
  text.copy(field.data(), n);
  field[n] = '\0';
}

void show_index_header(const SuiteSettings& settings, const IndexHeader& header) {
  console_out(display_heading_text);
  console_out(forum_name_line_text(field_text(header.forum_name)));
  switch (settings.forum_kind) {
    case ForumKind::HomeParty:
      console_out(home_party_room_line_text);
      break;
    case ForumKind::Patio:
      console_out(patio_room_line_text);
      break;
    case ForumKind::Forum:
      console_out(room_number_line_text(std::to_string(header.room_number)));
      break;
  }
  console_out(room_title_line_text(field_text(header.room_title)));
  console_out(signboard_item_line_text);
}

// One field prompt: reads the value (cut to the field's limit) into `value`,
// shows it and asks; true when the user confirmed it.
bool ask_value(std::string_view prompt, std::size_t limit,
               std::string (*confirm_text)(std::string_view), std::string& value) {
  value = cut_input(read_console_line(prompt), limit);
  return is_yes_answer(read_console_line(confirm_text(value)));
}

bool ask_forum_name(IndexHeader& header) {
  std::string value;
  if (!ask_value(forum_name_prompt_text, forum_name_input_limit, forum_name_confirm_text, value))
    return false;
  store_field_text(header.forum_name, value);
  return true;
}

bool ask_room_number(IndexHeader& header) {
  std::string value;
  if (!ask_value(room_number_prompt_text, room_number_input_limit, room_number_confirm_text, value))
    return false;
  // Two bytes of input give -9 to 99.
  header.room_number = static_cast<std::int16_t>(leading_decimal(value));
  return true;
}

bool ask_room_title(IndexHeader& header) {
  std::string value;
  if (!ask_value(room_title_prompt_text, room_title_input_limit, room_title_confirm_text, value))
    return false;
  store_field_text(header.room_title, value);
  return true;
}

// Runs the numbered menu until the user ends it; true when the header
// record was changed.
bool run_menu(const SuiteSettings& settings, IndexHeader& header) {
  bool changed = false;
  bool show_display = true;
  for (;;) {
    if (show_display) {
      show_index_header(settings, header);
      console_out(choose_item_text);
      show_display = false;
    }
    std::string choice = read_item_choice(item_prompt_text);
    char item = choice.empty() ? '\0' : choice.front();
    bool item_changed = false;
    switch (item) {
      case '0':
        return changed;
      case '1':
        item_changed = ask_forum_name(header);
        break;
      case '2':
        // A home party has no room number and a patio's is fixed.
        if (settings.forum_kind == ForumKind::Forum) item_changed = ask_room_number(header);
        break;
      case '3':
        item_changed = ask_room_title(header);
        break;
      case '4': {
        SignboardOutcome outcome = title_from_signboard(settings, header);
        if (outcome == SignboardOutcome::NotFound) console_out(no_signboard_title_text);
        item_changed = outcome == SignboardOutcome::Taken;
        break;
      }
      default:
        break;
    }
    if (!item_changed) continue;
    changed = true;
    if (!is_yes_answer(read_console_line(another_item_text))) return changed;
    show_display = true;
  }
}

}  // namespace

EditResult edit_index_header(SuiteSettings& settings, DosFile& stream, std::string_view open_path) {
  IndexHeader header;
  if (read_index_header(stream, header) != HeaderRead::Ok || !has_index_magic(header)) {
    // Nothing was written; a failing close has nothing to lose.
    close_file(stream);
    return EditResult::NotIndexFile;
  }

  console_out(file_announcement_text(settings.target_path));
  const IndexHeader as_read = header;

  bool changed = false;
  bool write = false;
  if (settings.auto_title != 0) {
    changed = title_from_signboard(settings, header) == SignboardOutcome::Taken;
    if (!changed) console_out(no_signboard_title_text);
    write = changed;
  } else {
    changed = run_menu(settings, header);
    if (changed) {
      show_index_header(settings, header);
      write = is_yes_answer(read_console_line(final_question_text));
    }
  }

  // A header that reads as it was is not written again, so that a file
  // only looked at keeps its time (and, archived, its member's date).
  if (write && encode_index_header(header) == encode_index_header(as_read)) write = false;
  if (write && !write_index_header(stream, header)) {
    console_err(program_message(settings.target_path + ": the header could not be written: " +
                                last_file_error()));
    // The file may hold part of the header now: a working copy is not packed
    // over the archive (it stays, to be set aside by the next unpack).
    close_file(stream);
    return EditResult::StoreFailed;
  }
  if (!close_index_file(settings, &stream, open_path, write ? HeaderChange::Written : HeaderChange::None)) {
    return EditResult::StoreFailed;
  }
  return EditResult::Done;
}

}  // namespace veldmor
