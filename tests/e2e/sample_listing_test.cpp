// Whole listing runs over a fresh sample installation: the lines byte for
// byte on a UTF-8 console (this file's literals are UTF-8), the whole tree
// unchanged, standard input never read, and the preview of -t agreeing with
// what a -t run then stores.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/sample_site.h"
#include "support/test_support.h"

namespace veldmor::e2e {
namespace {

using Args = std::vector<std::string>;

const std::string reading = "\n\nReading QORV.CFG. Please wait ... \n\n\n";
const std::string title_start = "QORV index mentenance tool ";
// Written after the program has ended, in front of what it left unread.
const std::string unread_mark = "[unread]\n";
const std::string answers = "4\ny\nn\ny\n";

std::string listing_of(const test::RunResult& r) {
  if (r.out.rfind(title_start, 0) != 0) return "<no title first>" + r.out;
  std::size_t at = r.out.find(reading);
  return at == std::string::npos ? "<no reading message>" + r.out : r.out.substr(at + reading.size());
}

// Runs veldmor in the sample's log directory with `answers` waiting on
// standard input. On POSIX a shell writes what it did not read after
// `unread_mark`, which must be all of it; Windows has no such shell, and
// there the run only gets the answers.
test::RunResult run_with_input_waiting(const SampleSite& site, const Args& args, const std::string& console) {
  test::RunOptions options;
  options.cwd = site.log;
  options.env = site.env();
  options.env["VELDMOR_CONSOLE"] = console;
  options.input = answers;
  options.timeout_seconds = 60;
#ifdef _WIN32
  return test::run_program(test::veldmor_binary(), args, options);
#else
  Args sh_args{"-c", "\"$@\"; status=$?; printf '" + unread_mark.substr(0, unread_mark.size() - 1) +
                         "\\n'; cat; exit $status",
               "sh", test::veldmor_binary()};
  sh_args.insert(sh_args.end(), args.begin(), args.end());
  test::RunResult r = test::run_program("/bin/sh", sh_args, options);
  std::size_t mark = r.out.rfind(unread_mark);
  if (mark == std::string::npos) {
    r.out += "<no unread mark>";
  } else {
    EXPECT_EQ(r.out.substr(mark + unread_mark.size()), answers) << "standard input was read";
    r.out.resize(mark);
  }
  return r;
#endif
}

// A forum file whose forum has no signboard file.
const std::string no_signboard_name = "FZOO_2.IDX";

void add_file_without_signboard(const SampleSite& site) {
  test::write_bytes(site.log + "/" + no_signboard_name, test::read_bytes(site.log + "/FTABI_3.IDX"));
}

std::string lines(const std::vector<std::string>& fields_per_line) {
  std::string out;
  for (const std::string& line : fields_per_line) out += line + "\n";
  return out;
}

TEST(SampleListing, BothFormsOfStorageWithAndWithoutPreviewWriteNothing) {
  SampleSite site;
  add_file_without_signboard(site);
  const std::string cfg = test::read_bytes(site.cfg);
  const std::string archived_setting = "im 2\r\n";
  ASSERT_NE(cfg.find(archived_setting), std::string::npos);
  std::string plain_cfg = cfg;
  plain_cfg.replace(plain_cfg.find(archived_setting), archived_setting.size(), "im 1\r\n");

  struct Case {
    const char* label;
    bool archived;
    Args args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"archived", true, {"--list", "*.IDX"},
       lines({
           "FGOURM_7.IDX\tFGOURM\t7\tforum\t",
           "FPROG%5.IDX\tFPRG\t15\tforum\t雑談",
           "FPROG&1.IDX\tFPROG\t11\tforum\tC++とオブジェクト指向",
           "FPROG_1.IDX\tFPROG\t1\tforum\t案内",
           "FTABI&.IDX\tFTABI\t20\tforum\t旅の掲示板",
           "FTABI_.IDX\tFTABI\t10\tforum\t",
           "FTABI_3.IDX\tFTABI\t3\tforum\t鉄道の旅と時刻表",
           "FTABI~2.IDX\tFTABI\t12\tforum\t鉄道模型",
           "FZOO_2.IDX\tFTABI\t3\tforum\t鉄道の旅と時刻表",
           "HPNEKO.IDX\tHPNEKO\t0\tHP\t猫の部屋",
           "OLDLOG.IDX\tnot an index file",
           "PTGOLF_3.IDX\tPTGOLF\t1\tPATIO\t",
       })},
      {"archived, preview", true, {"-t", "--list", "*.IDX"},
       lines({
           "*\tFGOURM_7.IDX\tFGOURM\t7\tforum\t\tお菓子作り・パン焼き",
           "*\tFPROG%5.IDX\tFPRG\t15\tforum\t雑談\tＤＯＳとバッチファイル",
           // 67 bytes on the signboard; the header keeps 39 of them.
           "*\tFPROG&1.IDX\tFPROG\t11\tforum\tC++とオブジェクト指向\tC++とオブジェクト指向設計、クラスライブ",
           "*\tFPROG_1.IDX\tFPROG\t1\tforum\t案内\tフォーラム案内・お知らせ",
           "-\tFTABI&.IDX\tFTABI\t20\tforum\t旅の掲示板\t<no title in the signboard file>",
           "*\tFTABI_.IDX\tFTABI\t10\tforum\t\t旅の雑談室",
           "=\tFTABI_3.IDX\tFTABI\t3\tforum\t鉄道の旅と時刻表\t鉄道の旅と時刻表",
           "*\tFTABI~2.IDX\tFTABI\t12\tforum\t鉄道模型\t鉄道模型とジオラマ製作・運転会のお知らせ",
           "-\tFZOO_2.IDX\tFTABI\t3\tforum\t鉄道の旅と時刻表\t<no signboard file>",
           "*\tHPNEKO.IDX\tHPNEKO\t0\tHP\t猫の部屋\t猫と暮らす部屋",
           "!\tOLDLOG.IDX\tnot an index file",
           "*\tPTGOLF_3.IDX\tPTGOLF\t1\tPATIO\t\t日曜ゴルフ倶楽部・メンバー連絡室",
       })},
      // Stored plain, the archives are no index files.
      {"plain", false, {"--list", "*.IDX"},
       lines({
           "FGOURM_7.IDX\tFGOURM\t7\tforum\t",
           "FPROG%5.IDX\tnot an index file",
           "FPROG&1.IDX\tnot an index file",
           "FPROG_1.IDX\tnot an index file",
           "FTABI&.IDX\tFTABI\t20\tforum\t旅の掲示板",
           "FTABI_.IDX\tnot an index file",
           "FTABI_3.IDX\tFTABI\t3\tforum\t鉄道の旅と時刻表",
           "FTABI~2.IDX\tFTABI\t12\tforum\t鉄道模型",
           "FZOO_2.IDX\tFTABI\t3\tforum\t鉄道の旅と時刻表",
           "HPNEKO.IDX\tHPNEKO\t0\tHP\t猫の部屋",
           "OLDLOG.IDX\tnot an index file",
           "PTGOLF_3.IDX\tnot an index file",
       })},
      {"plain, preview, targets from the shell", false,
       {"--list", "-t", "FTABI_3.IDX", "FZOO_2.IDX", "HPNEKO.IDX", "FPROG_1.IDX", "FTABI&.IDX"},
       lines({
           "=\tFTABI_3.IDX\tFTABI\t3\tforum\t鉄道の旅と時刻表\t鉄道の旅と時刻表",
           "-\tFZOO_2.IDX\tFTABI\t3\tforum\t鉄道の旅と時刻表\t<no signboard file>",
           "*\tHPNEKO.IDX\tHPNEKO\t0\tHP\t猫の部屋\t猫と暮らす部屋",
           "!\tFPROG_1.IDX\tnot an index file",
           "-\tFTABI&.IDX\tFTABI\t20\tforum\t旅の掲示板\t<no title in the signboard file>",
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::write_bytes(site.cfg, c.archived ? cfg : plain_cfg);
    const std::map<std::string, std::string> before = tree_snapshot(site.root);
    test::RunResult r = run_with_input_waiting(site, c.args, "utf-8");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(listing_of(r), c.expected);
    EXPECT_EQ(tree_snapshot(site.root), before);
    // Only the archive that is none is reported, by the unpack's failure.
    std::istringstream err_lines(r.err);
    for (std::string line; std::getline(err_lines, line);)
      EXPECT_NE(line.find("OLDLOG.IDX"), std::string::npos) << line;
    EXPECT_EQ(r.err.empty(), !c.archived) << r.err;
  }
}

std::map<std::string, std::string> headers_of(const SampleSite& site, const std::vector<std::string>& names) {
  std::map<std::string, std::string> headers = index_contents(site, names);
  for (auto& [name, bytes] : headers) bytes.resize(110);
  return headers;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// The preview comes from the lookup and the store that -t uses: its marks
// are exactly the headers the -t run then changes, and its titles what that
// run stores (compared as the Shift-JIS bytes of the header).
TEST(SampleListing, PreviewIsWhatTheAutoTitleRunThenWrites) {
  SampleSite site;
  add_file_without_signboard(site);
  const std::vector<std::string> names = {"FGOURM_7.IDX", "FPROG%5.IDX", "FPROG&1.IDX", "FPROG_1.IDX",
                                          "FTABI&.IDX",   "FTABI_.IDX",  "FTABI_3.IDX", "FTABI~2.IDX",
                                          "FZOO_2.IDX",   "HPNEKO.IDX",  "PTGOLF_3.IDX"};
  const std::map<std::string, std::string> before = headers_of(site, names);

  test::RunResult preview = run_with_input_waiting(site, {"--list", "-t", "*.IDX"}, "sjis");
  ASSERT_EQ(preview.exit_code, 0) << preview.err;
  test::RunResult run = site.run({"-t", "*.IDX"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::map<std::string, std::string> after = headers_of(site, names);

  std::istringstream listing(listing_of(preview));
  std::set<std::string> seen;
  for (std::string line; std::getline(listing, line);) {
    std::vector<std::string> f = fields_of(line);
    if (f.size() == 3 && f[0] == "!") continue;
    ASSERT_EQ(f.size(), 7u) << line;
    const std::string& name = f[1];
    SCOPED_TRACE(name);
    seen.insert(name);
    std::string stored = after.at(name).substr(69, 41);
    stored.resize(stored.find('\0'));
    EXPECT_EQ(f[0] == "*", after.at(name) != before.at(name));
    if (f[0] == "-") {
      EXPECT_EQ(f[6].front(), '<');
    } else {
      EXPECT_EQ(f[6], stored);
    }
  }
  EXPECT_EQ(seen, std::set<std::string>(names.begin(), names.end()));
}

// A working copy left by an earlier run is set aside before an unpack, as by
// every unpack; nothing else changes, also with standard input closed.
// The archives are LZH archives, which the listing reads itself: a working
// copy left in the work directory stays as it is, for the next edit to set
// aside, and nothing is said of it.
TEST(SampleListing, LeftWorkingCopyStaysAndClosedInputDoesNotMatter) {
  SampleSite site;
  const std::string left = "the edit of a run that was stopped";
  test::write_bytes(site.work + "/QORVIND.$$$", left);
  std::map<std::string, std::string> expected = tree_snapshot(site.root);

  test::RunOptions options;
  options.cwd = site.log;
  options.env = site.env();
  options.timeout_seconds = 60;
#ifdef _WIN32
  // Standard input on the null device, as the closest Windows has.
  test::RunResult r = test::run_program(test::veldmor_binary(), {"--list", "FPROG_1.IDX"}, options);
#else
  test::RunResult r = test::run_program("/bin/sh", {"-c", "exec \"$@\" <&-", "sh", test::veldmor_binary(),
                                                    "--list", "FPROG_1.IDX"},
                                        options);
#endif
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(listing_of(r), "FPROG_1.IDX\tFPROG\t1\tforum\t\x88\xC4\x93\xE0\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree_snapshot(site.root), expected);
}

}  // namespace
}  // namespace veldmor::e2e
