#include "e2e/sample_site.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace veldmor::e2e {

namespace fs = std::filesystem;

namespace {

#ifdef VELDMOR_MAKE_SAMPLE
const std::string make_sample = VELDMOR_MAKE_SAMPLE;
#else
const std::string make_sample = std::string(VELDMOR_BUILD_DIR) + "/tools/make_sample";
#endif

constexpr std::size_t title_offset = 69;
constexpr std::size_t title_bytes = 40;

}  // namespace

SampleSite::SampleSite()
    : root(tmp / "sample"), log(root + "/c/QORV/LOG"), work(root + "/c/QORV/WORK"),
      cfg(root + "/c/QORV/QORV.CFG") {
  test::RunOptions options;
  options.timeout_seconds = 60;
  test::RunResult made = test::run_program(make_sample, {root}, options);
  if (made.exit_code != 0) throw std::runtime_error("make_sample failed: " + made.err);
}

Env SampleSite::env() const {
  const char* path = std::getenv("PATH");
  return {
      {"PATH", root + "/c/QORV:" + std::string(VELDMOR_SOURCE_DIR) + "/tools:" + (path ? path : "/usr/bin:/bin")},
      {"AIR", "C:\\AIR"},
      {"VELDMOR_DRIVES", "C=" + root + "/c"},
      {"VELDMOR_CONSOLE", "sjis"},
  };
}

test::RunResult SampleSite::run(const std::vector<std::string>& args,
                                const std::optional<std::string>& input) const {
  test::RunOptions options;
  options.cwd = log;
  options.env = env();
  options.input = input;
  options.timeout_seconds = 60;
  return test::run_program(test::veldmor_binary(), args, options);
}

bool is_lzh_archive(const std::string& bytes) {
  return bytes.size() > 7 && bytes.compare(2, 3, "-lh") == 0 && bytes[6] == '-';
}

std::map<std::string, std::string> index_contents(const SampleSite& site,
                                                  const std::vector<std::string>& names) {
  std::map<std::string, std::string> contents;
  // Each archive is unpacked into a directory of its own; the archiver
  // starts slowly, so all of them run at once.
  std::string script = "n=0; for a in \"$@\"; do n=$((n+1)); mkdir \"$0/$n\" && lha eqw=\"$0/$n/\" \"$a\" & done; wait";
  std::string scratch = site.tmp / "unpacked";
  fs::remove_all(scratch);
  test::make_dir(scratch);
  std::vector<std::string> args{"-c", script, scratch};
  std::vector<std::string> archived;
  for (const std::string& name : names) {
    std::string bytes = test::read_bytes(site.log + "/" + name);
    if (is_lzh_archive(bytes)) {
      archived.push_back(name);
      args.push_back(site.log + "/" + name);
    } else {
      contents[name] = bytes;
    }
  }
  if (archived.empty()) return contents;
  test::RunOptions options;
  options.timeout_seconds = 60;
  test::RunResult r = test::run_program("/bin/sh", args, options);
  if (r.exit_code != 0) throw std::runtime_error("lha failed: " + r.err);
  for (std::size_t i = 0; i < archived.size(); ++i) {
    std::string dir = scratch + "/" + std::to_string(i + 1);
    std::vector<std::string> members;
    for (const auto& entry : fs::directory_iterator(dir)) members.push_back(entry.path().filename());
    if (members != std::vector<std::string>{"QORVIND.$$$"})
      throw std::runtime_error(archived[i] + " does not hold QORVIND.$$$ alone");
    contents[archived[i]] = test::read_bytes(dir + "/QORVIND.$$$");
  }
  fs::remove_all(scratch);
  return contents;
}

std::map<std::string, std::string> directory_snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename();
    files[name] = entry.is_directory() ? "<dir>" : test::read_bytes(entry.path());
  }
  return files;
}

std::map<std::string, std::string> tree_snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string what = std::to_string(static_cast<unsigned>(entry.symlink_status().permissions()));
    if (entry.is_directory()) {
      what += " <dir>";
    } else {
      auto stamp = entry.last_write_time().time_since_epoch();
      what += " " + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(stamp).count()) + " " +
              test::read_bytes(entry.path());
    }
    entries[fs::relative(entry.path(), dir).string()] = what;
  }
  return entries;
}

std::vector<std::string> leftovers(const SampleSite& site) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(site.work)) found.push_back("WORK/" + entry.path().filename().string());
  for (const auto& entry : fs::directory_iterator(site.log)) {
    std::string name = entry.path().filename();
    if (name.rfind("QORVIND.", 0) == 0 || name[0] == '.' || entry.is_directory()) found.push_back("LOG/" + name);
  }
  return found;
}

std::string with_signboard_title(std::string index, const std::string& title) {
  std::string field = title.substr(0, title_bytes);
  field.resize(title_bytes, '\0');
  index.replace(title_offset, title_bytes, field);
  return index;
}

}  // namespace veldmor::e2e
