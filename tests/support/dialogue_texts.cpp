// Compiled to CP932: these are Shift-JIS bytes.
#include "support/dialogue_texts.h"

namespace veldmor::test::dialogue {

std::string announce(const std::string& name) { return "\n ★★★ 操作対象ファイル名 = " + name + " ★★★\n"; }

// room_line must end with its own newline, since none is added after it; forum_room_line,
// home_party_room_line and patio_room_line each supply one.
std::string display(const std::string& forum, const std::string& room_line, const std::string& title) {
  return "\n ==== 現在のインデックスファイル情報 ====\n\n"
         "１．正式フォーラム名 = " + forum + "\n" + room_line +
         "３．会議室タイトル   = " + title + "\n"
         "４．会議室タイトルを看板ファイルより取得する\n";
}

std::string forum_room_line(const std::string& number) { return "２．会議室番号       = " + number + "\n"; }
std::string home_party_room_line() { return "２．ＨＰなので会議室番号はありません\n"; }
std::string patio_room_line() { return "２．PATIOなので会議室番号は 1 に固定です\n"; }
// Items 1 to 4 are the lines numbered in display; 0 ends the choice, which is why item_prompt
// gives the range 0 to 4.
std::string menu() { return "\n変更する項目番号(1-4)を入力してください。（ 0 で終了）\n\n"; }
std::string item_prompt() { return "項目番号(0-4) >"; }
std::string another() { return "他の項目を修正しますか？ (y/n) : "; }
// Ends right after the colon, while another ends with a space; a byte-for-byte comparison sees the
// difference.
std::string final_question() { return "\nこの内容でインデックスファイルを修正して良いですか？ (y/n) :"; }
std::string not_found() { return "看板ファイルに該当する会議室の情報がみつかりませんでした\n"; }

std::string forum_name_asked(const std::string& shown) {
  return "フォーラム名 = フォーラム名を次の様に変更します。: " + shown + "\nよろしいですか？(y/n)";
}
std::string room_number_asked(const std::string& shown) {
  return "会議室番号 = 会議室番号を次の様に変更します。: " + shown + "\nよろしいですか？(y/n)";
}
std::string title_confirm(const std::string& shown) {
  return "会議室タイトルを次の様に変更します。: " + shown + "\nよろしいですか？(y/n)";
}
// Puts the item label before title_confirm's question, so both share one wording; with shown "ABC"
// the first line ends in ": ABC".
std::string room_title_asked(const std::string& shown) {
  return "会議室タイトル（半角40字以下） = " + title_confirm(shown);
}
std::string signboard_missing(const std::string& path) { return "看板ファイル( " + path + " ) が見つかりません\n"; }
std::string title_taken(const std::string& shown) { return "会議室タイトル： " + shown + "\n"; }

// The leading newline ends an open prompt line, or leaves a blank line when none is open.
std::string rejected(const std::string& name) {
  return "\nveldmor: " + name + " は QORV 用のインデックスファイルではありません。\n";
}

}  // namespace veldmor::test::dialogue
