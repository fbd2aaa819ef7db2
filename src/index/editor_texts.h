// The editor's dialogue texts, Shift-JIS bytes.
#pragma once

#include <string>
#include <string_view>

namespace veldmor {

// Announcement of the file worked on.
std::string file_announcement_text(std::string_view file_name);

// The display of the header, line by line.
extern const std::string_view display_heading_text;
std::string forum_name_line_text(std::string_view forum_name);
extern const std::string_view home_party_room_line_text;
extern const std::string_view patio_room_line_text;
std::string room_number_line_text(std::string_view number);
std::string room_title_line_text(std::string_view room_title);
extern const std::string_view signboard_item_line_text;

extern const std::string_view choose_item_text;
extern const std::string_view item_prompt_text;
extern const std::string_view no_signboard_title_text;
extern const std::string_view another_item_text;
extern const std::string_view final_question_text;

// Field prompts and their confirmations with the text typed.
extern const std::string_view forum_name_prompt_text;
std::string forum_name_confirm_text(std::string_view typed);
extern const std::string_view room_number_prompt_text;
std::string room_number_confirm_text(std::string_view typed);
extern const std::string_view room_title_prompt_text;
// Also the confirmation of a title taken from the signboard file.
std::string room_title_confirm_text(std::string_view title);

}  // namespace veldmor
