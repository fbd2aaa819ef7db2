/*
 * Makes a throwaway sample installation, runs the program inside it and reads its files back as
 * bytes that tests can compare. The constructor fills the tree, from a ready template or by
 * running the generator, and run() then starts the program in the log directory with the variables
 * from env(). The reading functions look at the disk at the moment of the call, so a state to
 * compare against must be taken before the run. A failed setup or an archive that cannot be read
 * back throws std::runtime_error.
 */
#include "e2e/sample_site.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include "lzh/lzh_reader.h"
#endif

namespace veldmor::e2e {

namespace fs = std::filesystem;

namespace {

#if defined(VELDMOR_SAMPLE_TEMPLATE)
// The Windows tests copy a sample that the Linux generator wrote at build time.
#elif defined(VELDMOR_MAKE_SAMPLE)
const std::string make_sample = VELDMOR_MAKE_SAMPLE;
#else
const std::string make_sample = std::string(VELDMOR_BUILD_DIR) + "/tools/make_sample";
#endif

constexpr std::size_t title_offset = 69;
constexpr std::size_t title_bytes = 40;

}  // namespace

#ifdef _WIN32
SampleSite::ShortRoot::ShortRoot() {
  std::random_device random;
  const fs::path top = fs::temp_directory_path().root_path();
  // create_directory returns true only when it made the folder itself, so a name already taken
  // just leads to another random number. The path stays empty until a folder is made, which is
  // also what ends the loop.
  for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
    fs::path candidate = top / ("veldmor-sample-" + std::to_string(random()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) path = test::path_bytes(candidate);
  }
  if (path.empty()) throw std::runtime_error("cannot make the sample's folder");
}

SampleSite::ShortRoot::~ShortRoot() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of a destructor.
  fs::remove_all(test::fs_path(path), ec);
}
#endif

// Members are initialised in the order the struct declares them, so the temporary folder must stay
// declared before root, and root before the three paths built from it.
SampleSite::SampleSite()
#ifdef _WIN32
    : root(short_root.path + "/sample"),
#else
    : root(tmp / "sample"),
#endif
      log(root + "/c/QORV/LOG"), work(root + "/c/QORV/WORK"), cfg(root + "/c/QORV/QORV.CFG") {
#ifdef VELDMOR_SAMPLE_TEMPLATE
  std::error_code ec;
  fs::copy(test::fs_path(VELDMOR_SAMPLE_TEMPLATE), test::fs_path(root), fs::copy_options::recursive, ec);
  if (ec) throw std::runtime_error("cannot copy the sample: " + ec.message());
#else
  test::RunOptions options;
  options.timeout_seconds = 60;
  test::RunResult made = test::run_program(make_sample, {root}, options);
  if (made.exit_code != 0) throw std::runtime_error("make_sample failed: " + made.err);
#endif
}

// The sample's own QORV folder comes first on PATH, so a command that a test writes there, such as
// cutpack, is found by its bare name. The archiver's folder follows, then the caller's PATH.
Env SampleSite::env() const {
  const char* path = std::getenv("PATH");
  const std::string sep(1, test::path_list_separator);
  return {
      {"PATH", test::host_separators(root + "/c/QORV") + sep +
                   test::host_separators(fs::path(VELDMOR_LZH_BINARY).parent_path().string()) + sep +
                   (path ? path : "/usr/bin:/bin")},
#ifdef _WIN32
      // On Windows AIR names a folder of this PC, not one of the old PC's.
      {"AIR", test::host_separators(root + "/c/AIR")},
#else
      {"AIR", "C:\\AIR"},
#endif
      {"VELDMOR_DRIVES", "C=" + test::host_separators(root + "/c")},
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

// The length test makes the read of byte 6 valid. Byte 5, the method, may be anything: "-lh5-" and
// "-lh0-" both pass. Only this mark is checked, so a damaged archive still counts as one.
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
#ifdef _WIN32
    // The program's own reader: Windows has no independent one (Linux
    // reads the same archives with lhasa).
    LzhArchive listed = list_lzh_archive(bytes);
    if (!listed.ok) throw std::runtime_error("cannot list " + name + ": " + listed.error);
    if (listed.members.size() != 1 || (listed.members[0].name != "QORVIND.$$$" && listed.members[0].name != "qorvind.$$$") ||
        !listed.members[0].directory.empty())
      throw std::runtime_error(name + " does not hold QORVIND.$$$ alone");
    std::string error;
    std::optional<std::string> unpacked = extract_lzh_member(bytes, listed.members[0], &error);
    if (!unpacked) throw std::runtime_error("cannot unpack " + name + ": " + error);
    contents[name] = *unpacked;
#else
    // lhasa, a reader apart from the program's own.
    test::RunResult list = test::run_program("/usr/bin/lhasa", {"lq", path});
    if (list.exit_code != 0) throw std::runtime_error("lhasa cannot list " + name + ": " + list.err);
    std::string listed = list.out;
    while (!listed.empty() && (listed.back() == '\n' || listed.back() == ' ')) listed.pop_back();
    // With trailing line ends and blanks gone, the name is what follows the last space. A line end
    // still left inside means more than one member, which the next test refuses.
    std::string member = listed.substr(listed.rfind(' ') + 1);
    if (listed.find('\n') != std::string::npos || (member != "QORVIND.$$$" && member != "qorvind.$$$"))
      throw std::runtime_error(name + " does not hold QORVIND.$$$ alone: " + list.out);
    test::RunResult unpacked = test::run_program("/usr/bin/lhasa", {"pq", path});
    if (unpacked.exit_code != 0) throw std::runtime_error("lhasa cannot unpack " + name + ": " + unpacked.err);
    contents[name] = unpacked.out;
#endif
  }
  return contents;
}

// Subdirectories are not entered, so a change inside one does not show.
std::map<std::string, std::string> directory_snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(test::fs_path(dir))) {
    std::string name = test::path_bytes(entry.path().filename());
    files[name] = entry.is_directory() ? "<dir>" : test::read_bytes(test::path_bytes(entry.path()));
  }
  return files;
}

std::map<std::string, std::string> tree_snapshot(const std::string& dir) {
  std::map<std::string, std::string> entries;
  const fs::path top = test::fs_path(dir);
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    // The permission bits come out in decimal: a file of mode 0644 begins with "420 ". Since the
    // time follows, a file rewritten with the same bytes still differs once its time has moved.
    std::string what = std::to_string(static_cast<unsigned>(entry.symlink_status().permissions()));
    if (entry.is_directory()) {
      what += " <dir>";
    } else {
      auto stamp = entry.last_write_time().time_since_epoch();
      what += ' ';
      what += std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(stamp).count());
      what += ' ';
      what += test::read_bytes(test::path_bytes(entry.path()));
    }
    entries[test::path_bytes(fs::relative(entry.path(), top))] = what;
  }
  return entries;
}

// Anything at all in the work directory counts, while in the log directory only names starting
// with "QORVIND." or a dot, and directories, do. The work directory must exist, as the iterator
// throws otherwise.
std::vector<std::string> leftovers(const SampleSite& site) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(test::fs_path(site.work)))
    found.push_back("WORK/" + test::path_bytes(entry.path().filename()));
  for (const auto& entry : fs::directory_iterator(test::fs_path(site.log))) {
    std::string name = test::path_bytes(entry.path().filename());
    if (name.rfind("QORVIND.", 0) == 0 || name[0] == '.' || entry.is_directory()) found.push_back("LOG/" + name);
  }
  return found;
}

// The field is always 40 bytes, so the index keeps its length and later offsets hold. A 10-byte
// title is followed by 30 NULs, a 40-byte one by none. The cut ignores double-byte characters, so
// a longer title must be passed already shortened, as the tests do with 39 bytes. An index shorter
// than 69 bytes makes replace throw.
std::string with_signboard_title(std::string index, const std::string& title) {
  std::string field = title.substr(0, title_bytes);
  field.resize(title_bytes, '\0');
  index.replace(title_offset, title_bytes, field);
  return index;
}

}  // namespace veldmor::e2e
