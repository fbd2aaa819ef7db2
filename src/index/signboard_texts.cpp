// Compiled to CP932: every literal here is Shift-JIS in the program.
#include "index/signboard_texts.h"

namespace veldmor {

// "番号　発言 (未読)" without its closing ")": 16 bytes.
const std::string_view signboard_column_header = "番号　発言 (未読";

std::string signboard_missing_text(std::string_view path) {
  std::string text = "看板ファイル( ";
  text += path;
  text += " ) が見つかりません\n";
  return text;
}

std::string signboard_title_taken_text(std::string_view title) {
  std::string text = "会議室タイトル： ";
  text += title;
  text += "\n";
  return text;
}

}  // namespace veldmor
