// QORV.CFG: the fuzzed bytes are the file; the loader reads it as text and
// runs every section reader. A refused configuration gives the [TITLE]
// check's message; an accepted one leaves every field within its limit.
#include <string>

#include "config/config_loader.h"
#include "support/fuzz_support.h"

using namespace veldmor;

namespace {

void check_limit(const std::string& field, std::size_t limit, const char* what) {
  fuzz::check(field.size() <= limit, what);
}

void check_directory(const std::string& dir, const char* what) {
  check_limit(dir, 49, what);
  // Closed by a separator: '\\', or '/' where the host writes it so.
  fuzz::check(dir.empty() || dir.back() == '\\' || dir.back() == '/', what);
}

// The patterns of [MES_MAX], [APPLY] and [HPATIO] match against the target
// as typed; a few forms of it, picked by the input's length.
constexpr std::string_view targets[] = {"ABCD_3.IDX", "F?.IDX", "C:\\LOG\\*.IDX", "README"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // %NAME% references in values: a short value, and one longer than any field.
  fuzz::set_env("QV", "C:\\QORV");
  fuzz::set_env("LONG", std::string(300, 'L'));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::scratch_path("QORV.CFG");
  fuzz::put_file(path, std::string_view(reinterpret_cast<const char*>(data), size));

  SuiteSettings s;
  s.target_path = std::string(targets[size % std::size(targets)]);
  const std::string target = s.target_path;
  if (auto refusal = load_suite_config(s, path)) {
    fuzz::check(refusal->starts_with("QORV.CFG format error"), "only the [TITLE] check refuses a file that exists");
    return 0;
  }

  fuzz::check(s.target_path == target, "target_path is not the loader's to change");
  check_directory(s.work_dir, "work_dir");
  check_directory(s.option_d1, "option_d1");
  check_directory(s.option_d2, "option_d2");
  check_directory(s.option_id, "option_id");
  check_directory(s.option_xd, "option_xd");
  check_limit(s.data_dir, 49, "data_dir");
  check_limit(s.pack_template, 60, "pack_template");
  check_limit(s.unpack_template, 60, "unpack_template");
  check_limit(s.option_is, 60, "option_is");
  check_limit(s.option_i, 49, "option_i");
  check_limit(s.option_pf, 49, "option_pf");
  check_limit(s.option_sk, 9, "option_sk");
  check_limit(s.option_to2, 4, "option_to2");
  check_limit(s.option_to3, 4, "option_to3");
  check_limit(s.backup_ext, 4, "backup_ext");
  for (const auto& x : s.option_x) {
    check_limit(x.name, 21, "x name");
    check_limit(x.text, 40, "x text");
  }
  fuzz::check(s.index_mode <= 9, "index_mode 0 to 9");
  fuzz::check(s.option_fs <= 9, "option_fs 0 to 9");

  fuzz::check(s.apply_count <= apply_table_slots, "apply_count");
  for (const auto& e : s.apply_table) {
    check_limit(e.pattern, 13, "apply pattern");
    check_limit(e.command, 49, "apply command");
  }

  fuzz::check(s.title_class_count <= title_class_slots, "title_class_count");
  for (std::size_t c = 0; c < s.title_class_count; ++c) {
    const auto& cls = s.title_classes[c];
    check_limit(cls.text, 48, "class text");
    // Every listed pattern number names a pattern; the list ends with -1.
    bool ended = false;
    for (auto n : cls.pattern_numbers) {
      if (n == -1) {
        ended = true;
        break;
      }
      fuzz::check(n >= 0 && static_cast<std::size_t>(n) < title_pattern_slots, "pattern number");
      check_limit(s.title_patterns[static_cast<std::size_t>(n)], 94, "pattern text");
    }
    fuzz::check(ended, "pattern list ends with -1");
  }
  for (const auto& list : s.two_stroke_lists) fuzz::check(list.count <= 50, "two-stroke count");
  return 0;
}
