// Compiled to CP932: every literal here becomes Shift-JIS bytes.
#include "bench_texts.h"

#include <array>

namespace veldmor::bench {

// Holds the fixed texts from which the signboard files and index headers are made. The tables stay
// private and are reached by index through the functions at the end, while the column header and
// the unset title are shared as constants.
const std::string_view signboard_column_header = "番号　発言 (未読)  会議室タイトル";
const std::string_view unset_room_title = "（未設定）";

namespace {

constexpr std::array<std::string_view, 4> preamble = {
    "＊＊＊　会議室一覧　＊＊＊",
    "このフォーラムの会議室は次の通りです。",
    "発言の前に必ずお知らせをお読みください。",
    "",
};

constexpr std::array<std::string_view, 4> forums = {
    "パソコン一般",
    "ゲーム広場",
    "読書の部屋",
    "音楽の集い",
};

constexpr std::array<std::string_view, 20> rooms = {
    "雑談",
    "お知らせ",
    "初心者の質問コーナー",
    "新製品の話題",
    "ソフトウェア全般について自由に語り合う部屋です",  // 46 bytes: cut at 40
    "ハードウェア",
    "通信ソフト",
    "プログラミング入門",
    "中古品売買",
    "イベント案内",
    "自己紹介",
    "ＦＡＱ",
    "日本語入力",
    "周辺機器とその設定の相談室です、何でもどうぞ",  // 44 bytes: cut at 40
    "ゲーム攻略",
    "オフライン会議",
    "要望と提案",
    "テスト発言",
    "過去ログ保管庫",
    "シスオペ室",
};

}  // namespace

// The index must be below signboard_preamble_count(): it is not wrapped as in the two lookups
// below, where room 20 gives rooms[0].
std::string_view signboard_preamble_line(std::size_t index) { return preamble[index]; }
std::size_t signboard_preamble_count() { return preamble.size(); }
std::string_view forum_title(std::size_t forum) { return forums[forum % forums.size()]; }
std::string_view room_title_text(std::size_t room) { return rooms[room % rooms.size()]; }

}  // namespace veldmor::bench
