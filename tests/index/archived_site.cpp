#include "index/archived_site.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace veldmor::test {

namespace {

const std::string archive_mark = "ARCHIVE\n";

constexpr std::size_t room_offset = 55;

}  // namespace

std::string tagged_index_file(const std::string& tag) {
  std::string bytes(110, '\0');
  bytes.replace(0, 22, "qorv index file ver1.9");
  bytes[room_offset] = 3;
  bytes.replace(57, 5, "FTEST");
  bytes.replace(69, tag.size(), tag);
  for (int i = 0; i < 20; ++i) bytes += "entry of " + tag + "\n";
  return bytes;
}

std::string with_room_number(std::string bytes, int room) {
  bytes[room_offset] = static_cast<char>(room & 0xFF);
  bytes[room_offset + 1] = static_cast<char>((room >> 8) & 0xFF);
  return bytes;
}

std::string room_answers(int room) { return "2\n" + std::to_string(room) + "\ny\nn\ny\n"; }

ArchivedSite::ArchivedSite(const std::string& index_mode) {
  for (const std::string& d : {qorv, log, work, bin}) make_dir(d);
  write_bytes(qorv + "/QORV.EXE", "MZ");
  write_bytes(qorv + "/QORV.CFG", "[OPTION]\ntd " + work + "\nim " + index_mode +
                                      "\nut unpack $z $d\npt pack $z $f\n[TITLE]\ntc#1x\ntp#1y\n");
  write_script("unpack", "tail -c +9 \"$1\" > \"$2\"'QORVIND.$$$'\n");
  // Written beside the archive under a hidden name, then renamed over it.
  write_script("pack",
               "tmp=$(dirname \"$1\")/.packing\n"
               "{ printf 'ARCHIVE\\n' && cat \"$2\"; } > \"$tmp\" && mv -f \"$tmp\" \"$1\"\n");
}

void ArchivedSite::write_script(const std::string& name, const std::string& body) const {
  std::string path = bin + "/" + name;
  write_bytes(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

void ArchivedSite::put_archive(const std::string& name, const std::string& index) const {
  write_bytes(log + "/" + name, archive_mark + index);
}

void ArchivedSite::put_plain(const std::string& name, const std::string& index) const {
  write_bytes(log + "/" + name, index);
}

std::optional<std::string> ArchivedSite::index_at(const std::string& name) const {
  std::string path = log + "/" + name;
  if (!file_exists(path)) return std::nullopt;
  std::string bytes = read_bytes(path);
  if (bytes.rfind(archive_mark, 0) == 0) return bytes.substr(archive_mark.size());
  return bytes;
}

std::map<std::string, std::string> ArchivedSite::files_in(const std::string& dir) const {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    files[e.path().filename().string()] = e.is_directory() ? "<dir>" : read_bytes(e.path().string());
  }
  return files;
}

RunOptions ArchivedSite::options(const std::optional<std::string>& input,
                                 const std::map<std::string, std::optional<std::string>>& env) const {
  RunOptions o;
  o.cwd = log;
  o.input = input;
  const char* path = std::getenv("PATH");
  o.env = {{"PATH", bin + ":" + qorv + ":" + (path ? path : "/usr/bin:/bin")},
           {"AIR", std::nullopt},
           {"VELDMOR_DRIVES", std::nullopt},
           {"VELDMOR_FAULT", std::nullopt}};
  for (const auto& [name, value] : env) o.env[name] = value;
  return o;
}

RunResult ArchivedSite::run(const std::vector<std::string>& args, const std::optional<std::string>& input,
                            const std::map<std::string, std::optional<std::string>>& env) const {
  return run_program(veldmor_binary(), args, options(input, env));
}

}  // namespace veldmor::test
