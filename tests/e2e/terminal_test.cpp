// The program in a real terminal: tmux runs it in a UTF-8 locale on a fresh
// sample, and the test types at its prompts and reads the screen as a
// person would. The literals here are UTF-8, as the terminal shows them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "e2e/sample_site.h"
#include "support/test_support.h"

namespace veldmor::e2e {
namespace {

using namespace std::chrono_literals;
using test::find_on_path;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string sh_quoted(const std::string& word) { return "'" + word + "'"; }

// A tmux server of the test's own, on a socket in the sample's scratch
// directory; killed when the object goes.
struct Terminal {
  Terminal(const SampleSite& site, const std::string& tmux)
      : tmux(tmux), socket(site.tmp / "tmux.sock") {
    env = site.env();
    env["VELDMOR_CONSOLE"] = std::nullopt;  // the console follows the locale
    env["LC_ALL"] = "C.UTF-8";
    env["LANG"] = "C.UTF-8";
    env["TERM"] = "xterm-256color";
    env["TMUX"] = std::nullopt;
  }
  ~Terminal() { command({"kill-server"}); }

  test::RunResult command(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"-u", "-S", socket, "-f", "/dev/null"};
    all.insert(all.end(), args.begin(), args.end());
    test::RunOptions options;
    options.env = env;
    options.timeout_seconds = 10;
    return test::run_program(tmux, all, options);
  }

  // Types the text and Enter.
  void type(const std::string& text) const {
    test::RunResult r = command({"send-keys", "-t", "veldmor", "-l", text, ";", "send-keys", "-t", "veldmor", "Enter"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }

  // The whole pane, scrolled-off lines included, wrapped lines joined.
  std::string screen() const { return command({"capture-pane", "-p", "-J", "-S", "-", "-t", "veldmor"}).out; }

  // Waits until `part` stands on the screen `count` times; true when it did
  // before the time ran out.
  bool wait_for(const std::string& part, std::size_t count = 1) const {
    auto deadline = std::chrono::steady_clock::now() + 8s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (count_of(screen(), part) >= count) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::string tmux;
  std::string socket;
  Env env;
};

TEST(Terminal, PersonCorrectsAnArchivedFileInAUtf8Terminal) {
  std::string tmux = find_on_path("tmux");
  ASSERT_FALSE(tmux.empty()) << "tmux is needed (scripts/install-deps.sh installs it)";
  SampleSite site;
  const std::string name = "FPROG%5.IDX";
  std::string before = index_contents(site, {name})[name];

  const std::string exit_file = site.tmp / "exit-code";
  const std::string script = site.tmp / "session.sh";
  test::write_bytes(script, "cd " + sh_quoted(site.log) + " || exit\n" + sh_quoted(test::veldmor_binary()) + " " +
                                sh_quoted(name) + "\necho $? >" + sh_quoted(exit_file) + "\n");
  Terminal term(site, tmux);
  test::RunResult started = term.command({"new-session", "-d", "-s", "veldmor", "-x", "150", "-y", "50",
                                          "sh " + sh_quoted(script), ";", "set-option", "-g", "remain-on-exit", "on"});
  ASSERT_EQ(started.exit_code, 0) << started.err;

  const std::string item_prompt = "項目番号(0-4) >";
  const std::string all_right = "よろしいですか？(y/n)";
  const std::string another = "他の項目を修正しますか？ (y/n) :";
  struct Step {
    std::string wait;
    std::size_t count;
    std::string answer;
  };
  const std::vector<Step> steps = {
      {item_prompt, 1, "1"},
      {"\nフォーラム名 =", 1, "FPROG"},
      {"フォーラム名を次の様に変更します。: FPROG", 1, "y"},
      {another, 1, "y"},
      {item_prompt, 2, "2"},
      {"\n会議室番号 =", 1, "5"},
      {"会議室番号を次の様に変更します。: 5", 1, "y"},
      {another, 2, "y"},
      {item_prompt, 3, "3"},
      {"\n会議室タイトル（半角40字以下） =", 1, "談話室"},
      {"会議室タイトルを次の様に変更します。: 談話室", 1, "y"},
      {another, 3, "n"},
      {"この内容でインデックスファイルを修正して良いですか？ (y/n) :", 1, "y"},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(term.wait_for(step.wait, step.count))
        << "waiting for " << step.wait << " (" << step.count << ")\n" << term.screen();
    term.type(step.answer);
  }
  // The wrapper writes the exit code and its line end when the program has
  // ended.
  std::string exit_code;
  auto deadline = std::chrono::steady_clock::now() + 8s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (test::file_exists(exit_file)) exit_code = test::read_bytes(exit_file);
    if (!exit_code.empty() && exit_code.back() == '\n') break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(exit_code, "0\n") << term.screen();

  std::string screen = term.screen();
  for (const char* line : {" ★★★ 操作対象ファイル名 = FPROG%5.IDX ★★★", " ==== 現在のインデックスファイル情報 ====",
                           "１．正式フォーラム名 = FPRG", "２．会議室番号       = 15", "３．会議室タイトル   = 雑談",
                           "４．会議室タイトルを看板ファイルより取得する",
                           "変更する項目番号(1-4)を入力してください。（ 0 で終了）",
                           // the typed answers echoed after their prompts
                           "項目番号(0-4) >3", "会議室タイトル（半角40字以下） = 談話室",
                           // the final display
                           "２．会議室番号       = 5", "３．会議室タイトル   = 談話室"})
    EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
  EXPECT_EQ(screen.find("\xEF\xBF\xBD"), std::string::npos) << "a character the console could not convert\n" << screen;
  EXPECT_EQ(screen.find("veldmor:"), std::string::npos) << screen;

  // The title typed in UTF-8 is stored as Shift-JIS, its NUL after it and
  // the bytes behind it ("（旧）" of an older title) kept.
  std::string expected = before;
  expected.replace(55, 2, std::string("\x05\x00", 2));
  expected.replace(57, 6, std::string("FPROG\0", 6));
  expected.replace(69, 7, test::from_hex("92 6B 98 62 8E BA 00"));
  EXPECT_EQ(index_contents(site, {name})[name], expected);
  EXPECT_EQ(expected.substr(76, 6), test::from_hex("81 69 8B 8C 81 6A"));
  EXPECT_EQ(leftovers(site), std::vector<std::string>{});
}

}  // namespace
}  // namespace veldmor::e2e
