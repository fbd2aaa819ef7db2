// Compiled to CP932: every literal here is Shift-JIS in the program.
#include "index/editor_texts.h"

namespace veldmor {

namespace {
// The result owns its bytes, so the views passed in need not outlive the call; `value` goes in
// byte for byte, neither escaped nor converted.
std::string around(std::string_view before, std::string_view value, std::string_view after) {
  std::string text(before);
  text += value;
  text += after;
  return text;
}
}  // namespace

std::string file_announcement_text(std::string_view file_name) {
  return around("\n ★★★ 操作対象ファイル名 = ", file_name, " ★★★\n");
}

const std::string_view display_heading_text = "\n ==== 現在のインデックスファイル情報 ====\n\n";

std::string forum_name_line_text(std::string_view forum_name) {
  return around("１．正式フォーラム名 = ", forum_name, "\n");
}

const std::string_view home_party_room_line_text = "２．ＨＰなので会議室番号はありません\n";
const std::string_view patio_room_line_text = "２．PATIOなので会議室番号は 1 に固定です\n";

std::string room_number_line_text(std::string_view number) {
  return around("２．会議室番号       = ", number, "\n");
}

std::string room_title_line_text(std::string_view room_title) {
  return around("３．会議室タイトル   = ", room_title, "\n");
}

const std::string_view signboard_item_line_text = "４．会議室タイトルを看板ファイルより取得する\n";

// The digits named here have to match the cases of run_menu. The text comes only with a fresh
// display of the header; after a choice that changes nothing, the item prompt alone is shown
// again.
const std::string_view choose_item_text =
    "\n変更する項目番号(1-4)を入力してください。（ 0 で終了）\n\n";
const std::string_view item_prompt_text = "項目番号(0-4) >";
const std::string_view no_signboard_title_text =
    "看板ファイルに該当する会議室の情報がみつかりませんでした\n";
const std::string_view another_item_text = "他の項目を修正しますか？ (y/n) : ";
const std::string_view final_question_text =
    "\nこの内容でインデックスファイルを修正して良いですか？ (y/n) :";

const std::string_view forum_name_prompt_text = "フォーラム名 = ";
// The line break before the question matters: read_line takes what follows the last one as the
// question to repeat.
std::string forum_name_confirm_text(std::string_view typed) {
  return around("フォーラム名を次の様に変更します。: ", typed, "\nよろしいですか？(y/n)");
}

const std::string_view room_number_prompt_text = "会議室番号 = ";
// Shown before it is turned into a number, but already cut to two bytes: "123" appears as "12".
std::string room_number_confirm_text(std::string_view typed) {
  return around("会議室番号を次の様に変更します。: ", typed, "\nよろしいですか？(y/n)");
}

// 40 half-width characters are 40 bytes, where ask_room_title cuts; of double-byte characters 20
// fit.
const std::string_view room_title_prompt_text = "会議室タイトル（半角40字以下） = ";
std::string room_title_confirm_text(std::string_view title) {
  return around("会議室タイトルを次の様に変更します。: ", title, "\nよろしいですか？(y/n)");
}

}  // namespace veldmor
