// The editor's texts as the user must see them, written out apart from the
// program's own texts, for tests that compare whole dialogues byte for byte.
#pragma once

#include <string>

namespace veldmor::test::dialogue {

std::string announce(const std::string& name);
std::string display(const std::string& forum, const std::string& room_line, const std::string& title);
std::string forum_room_line(const std::string& number);
std::string home_party_room_line();
std::string patio_room_line();
std::string menu();
std::string item_prompt();
std::string another();
std::string final_question();
std::string not_found();
std::string forum_name_asked(const std::string& shown);
std::string room_number_asked(const std::string& shown);
std::string title_confirm(const std::string& shown);
std::string room_title_asked(const std::string& shown);
std::string signboard_missing(const std::string& path);
std::string title_taken(const std::string& shown);
std::string rejected(const std::string& name);

}  // namespace veldmor::test::dialogue
