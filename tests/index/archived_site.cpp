/*
 * Builds a QORV installation in a temporary directory, with made-up index files and fake
 * archivers, and runs the program against it. The constructor lays down the directories, the
 * configuration and both archivers, so a test goes on to place files with put_archive or
 * put_plain, call run, and read the outcome with index_at or files_in. State passes between these
 * calls only on disk, so a second run starts from what the first one left.
 */
#include "index/archived_site.h"

#include <filesystem>

#include "platform/dir_lock.h"

namespace veldmor::test {

namespace {

// Eight bytes, the count that copy-skip drops in unpack_steps, so the two must change together.
const std::string archive_mark = "ARCHIVE\n";

constexpr std::size_t room_offset = 55;

}  // namespace

std::string tagged_index_file(const std::string& tag) {
  std::string bytes(110, '\0');
  bytes.replace(0, 22, "qorv index file ver1.9");
  bytes[room_offset] = 3;
  bytes.replace(57, 5, "FTEST");
  // A tag of up to 40 bytes leaves a NUL before the header ends at 110; one over 41 pushes the
  // body back.
  bytes.replace(69, tag.size(), tag);
  for (int i = 0; i < 20; ++i) bytes += "entry of " + tag + "\n";
  return bytes;
}

std::string with_room_number(std::string bytes, int room) {
  // Low byte first: room 300 (0x12C) is stored as 2C 01.
  bytes[room_offset] = static_cast<char>(room & 0xFF);
  bytes[room_offset + 1] = static_cast<char>((room >> 8) & 0xFF);
  return bytes;
}

// The 2 picks the room number item, and the n declines changing another.
std::string room_answers(int room) { return "2\n" + std::to_string(room) + "\ny\nn\ny\n"; }

ArchivedSite::ArchivedSite(const std::string& index_mode) {
  for (const std::string& d : {qorv, log, work, bin}) make_dir(d);
  write_bytes(qorv + "/QORV.EXE", "MZ");
  write_bytes(qorv + "/QORV.CFG", "[OPTION]\ntd " + work + "\nim " + index_mode +
                                      "\nut unpack $z $d\npt pack $z $f\n[TITLE]\ntc#1x\ntp#1y\n");
  write_archiver("unpack", unpack_steps);
  write_archiver("pack", pack_steps);
}

void ArchivedSite::write_archiver(const std::string& name, const std::string& steps) const {
  write_fake_archiver(bin + "/" + name, steps);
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
  // Searching back from position 0 matches only at the start, so a mark further in is left as
  // content.
  if (bytes.rfind(archive_mark, 0) == 0) return bytes.substr(archive_mark.size());
  return bytes;
}

std::map<std::string, std::string> ArchivedSite::files_in(const std::string& dir) const {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    // A lock file is empty; one that is held cannot be opened on Windows
    // (its holder lets no reader in that does not share deletion).
    files[name] = e.is_directory() ? "<dir>" : name == dir_lock_name ? "" : read_bytes(e.path().string());
  }
  return files;
}

RunOptions ArchivedSite::options(const std::optional<std::string>& input,
                                 const std::map<std::string, std::optional<std::string>>& env) const {
  RunOptions o;
  o.cwd = log;
  o.input = input;
  const char separator = path_list_separator;
  o.env = {{"PATH", bin + separator + qorv + separator + get_env("PATH").value_or("/usr/bin:/bin")},
           {"AIR", std::nullopt},
           {"VELDMOR_DRIVES", std::nullopt},
           {"VELDMOR_FAULT", std::nullopt}};
  // Applied last, so a caller's PATH replaces the one above whole, archivers' directory included.
  for (const auto& [name, value] : env) o.env[name] = value;
  return o;
}

RunResult ArchivedSite::run(const std::vector<std::string>& args, const std::optional<std::string>& input,
                            const std::map<std::string, std::optional<std::string>>& env) const {
  return run_program(veldmor_binary(), args, options(input, env));
}

}  // namespace veldmor::test
