/*
 * Supplies the fixed data of a sample installation as constants: a configuration text, signboard
 * texts with room lists, index file descriptions and CRAFT.DAT records. The room arrays feed
 * signboard_table, and the accessors near the end hand out each table as a span. The tables
 * describe the same forums and rooms, so a name, room number or title changed in one usually has
 * to be followed up in the others. Nothing can be annotated inside the raw string, because a C++
 * comment there would become configuration text.
 */
#include "make_sample_texts.h"

namespace veldmor::sample {

// The archiver templates are the "pt" and "ut" lines of [OPTION]; they are
// the ones doc/veldmor.1 gives, and change together with it.
const std::string_view qorv_cfg = R"cfg(;==============================================================
;  QORV.CFG  ―  QORV 設定ファイル
;==============================================================
;  ';' で始まる行はコメントです。
;  値の中の %名前% は環境変数の値に置き換えられます。

[OPTION]
; 設定ファイルの版
ver 2.03
; データディレクトリ（通信ソフトの CRAFT.DAT があればそちらが優先）
d  C:\QORV\DATA
; インデックスファイルの置き場所
id C:\QORV\LOG
; 作業ディレクトリ（インデックスファイルの展開先）
td C:\QORV\WORK
; インデックスファイルの格納形式　0,1:そのまま　2:アーカイブ
im 2
; アーカイバの起動方法
;   $z:アーカイブファイル名  $d:展開先ディレクトリ  $f:格納するファイル
pt veldmor-lzh a $z $f
ut veldmor-lzh e $z $d
; ダウンロード先
d1 %AIR%\DOWN
d2 C:\QORV\TMP
; 一会議室の最大発言数（[MES_MAX] で会議室ごとに変更できます）
max 300
; バックアップファイルの拡張子
bx OLD
; 画面の行数と一度に送るページ数
pl 25
pn 5
; 既読処理
cr
cm 1
fs 2
; 返信タイトルの接頭辞
to2"Re:"
; 外部ツール（名前\コマンド）
x1エディタ\EDIT $f
x2ビューア\VIEW $f
x3検索\GREP -i

[FKEYBIND]
; ファンクションキーの表示と割り当て（f･1 ～ f･10）
f1 ヘルプ
f2 既読
f3 検索
f10 終了

[KEYBIND]
; キー割り当て
; 2ストロークキーのプレフィクス（最大3つ）
2s
^K
^Q
;;
; カーソルを上へ
ku
UP
^E
;;
; カーソルを下へ
kd
DOWN
^X
;;
; 前のページ
kp
ROLLDOWN
^R
;;
; 次のページ
kn
ROLLUP
^C
;;
; 先頭へ
kt
HOME
^QR
;;
; 末尾へ
kb
CLR
^QC
;;
; 検索
kf
^QF
@DOWN
;;
; 保存して終了
kx
^KX
;;
; 中止
kq
ESC
^KQ
;;
; ヘルプ
kh
HELP
\HELP
;;

[COLORS]
; 表示色（0:黒 1:青 2:赤 3:紫 4:緑 5:水色 6:黄 7:白）
text 7
title 6
unread 5
cursor 4

[MES_MAX]
; 会議室ごとの最大発言数（ファイル名パターン\発言数）
FPROG*.IDX\500
*.IDX\300

[APPLY]
; 拡張子ごとの処理（パターン\コマンド、{ } の中はコマンドライン）
{RTN} {COPY $f C:\QORV\BACKUP}
*.LZH\{lha x $f}
*.TXT\VIEW\C
*.DOC\EDIT

[HPATIO]
; パティオとして扱うファイル（ファイル名パターン\P）
PT*.IDX\P

[LOG-DEPENDENCE]
; ログの形式
FTABI*.LOG\1
FPROG*.LOG\1

[TITLE]
; タイトル取り出し規則
;   tc#<キー><規則名>  に続けて  tp#<キー><パターン>  を並べます。
tc#1発言のタイトル
tp#1タイトル：*
tp#1題名：*
tp#1Subject: *
tc#2返信
tp#2Re:*
tp#2＞*
tc#3会議室名
tp#3【*】
)cfg";

// The gaps mix one full-width space with ASCII spaces, so tidying the whitespace changes the
// bytes. In CP932 the line is 36 bytes long.
const std::string_view column_header_line = "番号　発言 (未読) 最終更新  会議室名";

namespace {

// Lengths count CP932 bytes, two for each full-width character: the 20 characters of room 12's
// title make 40 bytes. Rewording that title loses the boundary case unless the byte count stays
// the same.
const RoomLine tabi_rooms[] = {
    {1, 1523, 12, "95/03/12", "総合案内・新入会員の広場"},
    {2, 874, 0, "95/03/10", "国内旅行"},
    {3, 2210, 35, "95/03/12", "鉄道の旅と時刻表"},
    {4, 356, 3, "95/03/11", "海外旅行情報"},
    {5, 128, 0, "95/02/28", "温泉めぐり"},
    {6, 1042, 8, "95/03/12", "駅弁・ご当地グルメ"},
    {7, 67, 0, "95/01/15", "旅の写真館"},
    {8, 491, 2, "95/03/09", "ＳＬ・保存鉄道"},
    {9, 233, 0, "95/03/05", "旅の宿"},
    {10, 809, 14, "95/03/12", "旅の雑談室"},
    {11, 45, 0, "94/12/20", "シスオペ室"},
    // exactly 40 bytes: fills the header's title field to its last byte but one
    {12, 178, 1, "95/03/08", "鉄道模型とジオラマ製作・運転会のお知らせ"},
};

// Room 11 mixes widths on purpose: "C++" takes 3 bytes and the next 18 characters 36, so byte 39
// ends a character and byte 40 splits the next one. An even number of ASCII bytes in front would
// remove the split.
const RoomLine prog_rooms[] = {
    {1, 312, 0, "95/03/01", "フォーラム案内・お知らせ"},
    {2, 4120, 41, "95/03/12", "Ｃ言語"},
    {3, 1877, 9, "95/03/11", "アセンブラ・機械語"},
    {4, 655, 0, "95/03/02", "ＢＡＳＩＣ"},
    {5, 2034, 17, "95/03/12", "ＤＯＳとバッチファイル"},
    {6, 988, 4, "95/03/10", "グラフィックとサウンド"},
    {7, 1450, 22, "95/03/12", "ゲーム制作"},
    {8, 733, 0, "95/03/07", "フリーソフトウェア登録"},
    {9, 512, 3, "95/03/09", "ツール・ユーティリティ"},
    {10, 3302, 56, "95/03/12", "初心者質問箱"},
    // 67 bytes: the header takes 40 of them, and the 40th byte is the first
    // byte of a double-byte character
    {11, 420, 6, "95/03/11", "C++とオブジェクト指向設計、クラスライブラリの作り方を語り合う会議室"},
    {12, 2876, 30, "95/03/12", "雑談室"},
};

const RoomLine gourm_rooms[] = {
    {1, 98, 0, "95/02/11", "案内所"},
    {2, 1204, 18, "95/03/12", "ラーメン"},
    {3, 566, 2, "95/03/08", "お寿司と和食"},
    {4, 301, 0, "95/03/01", "洋食・フランス料理"},
    {5, 420, 5, "95/03/10", "中華料理"},
    {6, 187, 0, "95/02/25", "エスニック"},
    {7, 733, 11, "95/03/12", "お菓子作り・パン焼き"},
    {8, 912, 7, "95/03/11", "お酒とおつまみ"},
    {9, 250, 1, "95/03/06", "お店情報（全国）"},
};

// HPNEKO.IDX carries room number 0, which matches no row here, as these rooms start at 1.
const RoomLine neko_rooms[] = {
    {1, 321, 4, "95/03/12", "猫の写真館"},
    {2, 88, 0, "95/03/02", "里親さがし"},
};

const RoomLine golf_rooms[] = {
    {1, 156, 6, "95/03/11", "日曜ゴルフ倶楽部・メンバー連絡室"},
    {2, 23, 0, "95/02/20", "コンペ結果速報"},
};

// The spans take their length from the arrays, so a new room needs no change here, but the count
// in the closing text is typed by hand: １２ has to match the 12 rows of tabi_rooms and of
// prog_rooms. The room dates in the forum lists do not run past the 95/03/12 stamp in the opening
// lines. An empty after_rooms means nothing follows the last room.
const SignboardText signboard_table[] = {
    {"FTABI_",
     "＊＊＊　旅と鉄道フォーラム（ＦＴＡＢＩ）　会議室一覧　＊＊＊\n"
     "                                        95/03/12 22:41 現在\n"
     "シスオペ：山田　一郎　　サブシスオペ：鈴木　花子\n"
     "\n",
     true, tabi_rooms, "\n（全１２会議室）\n"},
    {"FPROG_",
     "＊＊＊　プログラミングフォーラム（ＦＰＲＯＧ）　会議室一覧　＊＊＊\n"
     "                                        95/03/12 22:43 現在\n"
     "シスオペ：佐藤　健\n"
     "新しい会議室「ゲーム制作」ができました。\n"
     "\n",
     true, prog_rooms, "\n（全１２会議室）\n"},
    {"FGOURM_",
     "＊＊＊　グルメフォーラム（ＦＧＯＵＲＭ）　会議室一覧　＊＊＊\n"
     "                                        95/03/12 22:45 現在\n"
     "\n",
     true, gourm_rooms, "\n"},
    // A home party's signboard: its first line is the title, even though a
    // room list follows.
    {"HPNEKO_",
     "猫と暮らす部屋\n"
     "主催：ねこまんま　　開設：94/06/01\n"
     "猫好きの方ならどなたでも歓迎します。\n"
     "\n",
     true, neko_rooms, ""},
    {"PTGOLF_",
     "＊＊＊　パティオ「日曜ゴルフ倶楽部」　＊＊＊\n"
     "管理者：田中　誠\n"
     "\n",
     true, golf_rooms, ""},
};

// The rows vary how far an index file agrees with its signboard. FTABI_3.IDX repeats room 3's
// title in full, FTABI~2.IDX holds only the start of room 12's, FTABI_.IDX leaves the title empty
// for room 10, and FTABI&.IDX names room 20, which tabi_rooms does not list. With a remnant, the
// title field holds 雑談 (4 bytes), a NUL, then 8 older bytes, so the title has to end at the first
// NUL.
const IndexFileText index_file_table[] = {
    {"FTABI_3.IDX", Storage::Plain, "FTABI", 3, "鉄道の旅と時刻表", "", 40},
    {"FTABI_.IDX", Storage::Archived, "FTABI", 10, "", "", 25},
    {"FTABI~2.IDX", Storage::Plain, "FTABI", 12, "鉄道模型", "", 12},
    {"FTABI&.IDX", Storage::Plain, "FTABI", 20, "旅の掲示板", "", 8},
    {"FPROG_1.IDX", Storage::Archived, "FPROG", 1, "案内", "", 10},
    // Every field wrong, and the remains of an older title behind the NUL.
    {"FPROG%5.IDX", Storage::Archived, "FPRG", 15, "雑談", "室（旧）", 30},
    {"FPROG&1.IDX", Storage::Archived, "FPROG", 11, "C++とオブジェクト指向", "", 20},
    {"FGOURM_7.IDX", Storage::Plain, "FGOURM", 7, "", "", 18},
    {"HPNEKO.IDX", Storage::Plain, "HPNEKO", 0, "猫の部屋", "", 15},
    {"PTGOLF_3.IDX", Storage::Archived, "PTGOLF", 1, "", "", 12},
};

// The ids equal the signboard file names without their "_". The forum name FPRG in one index file
// row has no record here.
const ForumRecord forum_table[] = {
    {"FTABI", "旅と鉄道フォーラム"},
    {"FPROG", "プログラミングフォーラム"},
    {"FGOURM", "グルメフォーラム"},
};

// Each name has to match a row of index_file_table once ".IDX" is added: PTGOLF_3 pairs with
// PTGOLF_3.IDX, whose stored room number is 1, not 3.
const PartyRecord party_table[] = {
    {"HP00417", "HPNEKO", 0},
    {"PT00052", "PTGOLF_3", 1},
};

}  // namespace

// The spans refer to the static tables without copying them, so they stay valid for the whole run,
// and their sizes follow the arrays when rows are added.
std::span<const SignboardText> signboards() { return signboard_table; }
std::span<const IndexFileText> index_files() { return index_file_table; }
std::span<const ForumRecord> forum_records() { return forum_table; }
std::span<const PartyRecord> party_records() { return party_table; }

const std::string_view not_index_name = "OLDLOG.IDX";
// Agrees with room 3 of tabi_rooms: same title, and the last message number, 2210, is that room's
// message count. The two subject lines start with タイトル： and 題名：, both of which are tp#1 patterns
// in qorv_cfg.
const std::string_view not_index_text =
    "ＦＴＡＢＩ　旅と鉄道フォーラム　会議室３　鉄道の旅と時刻表\n"
    "\n"
    "#2209/2210  95/03/12 21:58\n"
    "タイトル：臨時列車の時刻\n"
    "　春の臨時列車の時刻が出ましたね。今年は夜行が増えるようです。\n"
    "\n"
    "#2210/2210  95/03/12 22:15\n"
    "題名：Re:臨時列車の時刻\n"
    "　ありがとうございます。さっそく計画を立てます。\n";

// Both directories end in a backslash as part of the value, and both differ from C:\QORV\DATA, the
// d entry of qorv_cfg, so a path shows which source it came from.
const std::string_view signboard_dir = "C:\\AIR\\KANBAN\\";
const std::string_view second_dir = "C:\\AIR\\DATA\\";

}  // namespace veldmor::sample
