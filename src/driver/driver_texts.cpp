/*
 * Defines the fixed console texts that run_veldmor prints, and builds the one message that carries
 * a file name.
 */
#include "driver/driver_texts.h"

#include "text/program_message.h"

namespace veldmor {

// The header's extern declaration gives these constants external linkage; const alone would keep
// them local and break the link.
const std::string_view title_text =
    "QORV index mentenance tool  (VELDMOR, by the VELDMOR developers)\n"
    " Ver1.3 2026-12-20\n";

const std::string_view usage_text =
    "usage: VELDMOR [-t] <target index file>\n"
    "         -t : 会議室タイトルを看板ファイルから取得しインデックスファイル\n"
    "              へ反映させます。このオプションが指定されている場合には、書\n"
    "              き込みの確認せずに処理を進めます。\n"
    "         <target index file>\n"
    "              処理対象のインデックスファイルを指定しまます。\n";

const std::string_view installation_missing_text = "QORV.EXE, QORV.CFG not found";

const std::string_view reading_config_text = "\n\nReading QORV.CFG. Please wait ... \n\n\n";

std::string not_index_file_message(std::string_view name) {
  // Added outside program_message so that the line feed comes before the program's prefix.
  std::string message = "\n";
  message += program_message(std::string(name) + " は QORV 用のインデックスファイルではありません。");
  return message;
}

}  // namespace veldmor
