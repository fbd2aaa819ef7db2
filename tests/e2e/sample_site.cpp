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
      {"PATH", root + "/c/QORV:" + fs::path(VELDMOR_LZH_BINARY).parent_path().string() + ":" +
                   (path ? path : "/usr/bin:/bin")},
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
  for (const std::string& name : names) {
    std::string path = site.log + "/" + name;
    std::string bytes = test::read_bytes(path);
    if (!is_lzh_archive(bytes)) {
      contents[name] = bytes;
      continue;
    }
    // lhasa, a reader apart from the program's own.
    test::RunResult list = test::run_program("/usr/bin/lhasa", {"lq", path});
    if (list.exit_code != 0) throw std::runtime_error("lhasa cannot list " + name + ": " + list.err);
    std::string listed = list.out;
    while (!listed.empty() && (listed.back() == '\n' || listed.back() == ' ')) listed.pop_back();
    std::string member = listed.substr(listed.rfind(' ') + 1);
    if (listed.find('\n') != std::string::npos || (member != "QORVIND.$$$" && member != "qorvind.$$$"))
      throw std::runtime_error(name + " does not hold QORVIND.$$$ alone: " + list.out);
    test::RunResult unpacked = test::run_program("/usr/bin/lhasa", {"pq", path});
    if (unpacked.exit_code != 0) throw std::runtime_error("lhasa cannot unpack " + name + ": " + unpacked.err);
    contents[name] = unpacked.out;
  }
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
      what += ' ';
      what += std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(stamp).count());
      what += ' ';
      what += test::read_bytes(entry.path());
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
