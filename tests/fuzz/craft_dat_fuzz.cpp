// CRAFT.DAT from fuzzed bytes, read for two files in a row the way the
// driver does: the first named by the input's choice, the second a name no
// record holds, which must come back with the configured kind.
#include <string>

#include "comms/craft_dat.h"
#include "support/fuzz_support.h"

using namespace veldmor;

namespace {
constexpr std::string_view first_targets[] = {"ABC.IDX", "abc.IDX", "PATIO_1.IDX", "LONGNAME.IDX"};
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::set_env("AIR", fuzz::scratch_dir());  // no trailing '\': the reader adds it
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzz::scratch_path("CRAFT.DAT");
  fuzz::put_file(path, std::string_view(reinterpret_cast<const char*>(data), size));

  SuiteSettings s;
  s.forum_kind = size % 2 ? ForumKind::Patio : ForumKind::Forum;  // what [HPATIO] gave
  const ForumKind configured = s.forum_kind;
  s.data_dir = "C:\\FROMCFG\\";
  CraftDatState state;

  s.target_path = std::string(first_targets[size % std::size(first_targets)]);
  read_craft_dat(s, state);
  bool good_signature = size >= 4 && data[0] == 0x17 && data[1] == 0x24 && data[2] == 0 && data[3] == 0;
  if (!good_signature) {
    fuzz::check(s.craft_dat_loaded == 0 && s.signboard_dir.empty() && s.data_dir == "C:\\FROMCFG\\",
                "a foreign file changes nothing");
    fuzz::check(s.forum_kind == configured, "a foreign file leaves the configured kind");
  }
  fuzz::check(s.signboard_dir.size() <= 128 && s.signboard_dir.find('\0') == std::string::npos,
              "signboard_dir within its slot");
  fuzz::check(s.data_dir.size() <= 192 && s.data_dir.find('\0') == std::string::npos,
              "data_dir within its slot");

  s.target_path = "ZZ9NONE.IDX";
  read_craft_dat(s, state);
  fuzz::check(s.forum_kind == configured || size >= 17544, "no record names it: the configured kind");
  return 0;
}
