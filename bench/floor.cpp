// The least work a batch title run needs, as plain system calls: list the
// directory once, then per index file read CRAFT.DAT, read the 110-byte
// header, read the signboard file up to the room's line, write the header.
// No console output, no configuration, no name mapping. With --spawn, it
// also starts PROG twice per file and waits for it, as an archived run
// starts an unpack and a pack command: the floor of the archived form.
//
//   bench_floor [--spawn PROG] <CRAFT.DAT> <signboard dir> <log dir> [one file name]
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench_texts.h"

extern char** environ;

namespace {

constexpr std::size_t craft_dat_size = 23752;
constexpr std::size_t craft_hp_table_offset = 17544;
constexpr std::size_t craft_hp_record = 97;
constexpr std::size_t craft_table_records = 64;
constexpr std::size_t header_size = 110;
constexpr std::size_t title_offset = 69;
constexpr std::size_t title_bytes = 40;
constexpr std::size_t line_title_offset = 28;
constexpr std::size_t read_chunk = 4096;

[[noreturn]] void fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "bench_floor: %s %s\n", what, path.c_str());
  std::exit(1);
}

bool ends_with_idx(const char* name) {
  std::size_t n = std::strlen(name);
  return n > 4 && std::strcmp(name + n - 4, ".IDX") == 0;
}

// Name part and room number from the room marker in the first 8 bytes.
void split_name(std::string_view name, std::string& part, int& room) {
  room = 0;
  std::size_t i = 0;
  for (; i < name.size() && i < 8; ++i) {
    char c = name[i];
    char next = i + 1 < name.size() ? name[i + 1] : '\0';
    bool digit = next >= '0' && next <= '9';
    if (c == '_' || c == '%') { room = digit ? next - '0' : 10; break; }
    if (c == '~' || c == '&') { room = digit ? 10 + next - '0' : 20; break; }
    if (c == '.') break;
  }
  part.assign(name.substr(0, i));
}

// Reads the signboard file until the room line; returns its title (empty
// when the room is not listed).
std::string signboard_title(const std::string& path, int room) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) fail("cannot open", path);
  std::string text;
  std::size_t scanned = 0;
  bool in_rooms = false;
  std::string title;
  char chunk[read_chunk];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0) fail("cannot read", path);
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    bool found = false;
    std::size_t end;
    while ((end = text.find('\n', scanned)) != std::string::npos) {
      std::string_view line(text.data() + scanned, end - scanned);
      scanned = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!in_rooms) {
        in_rooms = line.substr(0, 16) == veldmor::bench::signboard_column_header.substr(0, 16);
        continue;
      }
      // The first token begins with the room number (strtol stops at its end).
      if (std::strtol(line.data(), nullptr, 10) != room) continue;
      if (line.size() > line_title_offset) title = line.substr(line_title_offset, title_bytes);
      found = true;
      break;
    }
    if (found) break;
  }
  close(fd);
  return title;
}

void spawn_and_wait(const char* program) {
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) fail("cannot start", program);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("failed:", program);
}

}  // namespace

int main(int argc, char** argv) {
  const char* spawn = nullptr;
  if (argc > 2 && std::strcmp(argv[1], "--spawn") == 0) {
    spawn = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: bench_floor [--spawn PROG] <CRAFT.DAT> <signboard dir> <log dir> [one file name]\n");
    return 2;
  }
  std::string craft_path = argv[1];
  std::string sign_dir = std::string(argv[2]) + "/";
  std::string log_dir = std::string(argv[3]) + "/";

  DIR* dir = opendir(argv[3]);
  if (dir == nullptr) fail("cannot list", argv[3]);
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    if (argc == 5 ? std::strcmp(e->d_name, argv[4]) == 0 : ends_with_idx(e->d_name)) names.emplace_back(e->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());

  std::string craft(craft_dat_size, '\0');
  std::size_t written = 0;
  for (const std::string& name : names) {
    int cfd = open(craft_path.c_str(), O_RDONLY);
    if (cfd < 0) fail("cannot open", craft_path);
    if (read(cfd, craft.data(), craft.size()) != static_cast<ssize_t>(craft.size())) fail("short", craft_path);
    close(cfd);
    std::string part;
    int room = 0;
    split_name(name, part, room);
    std::string_view stem = std::string_view(name).substr(0, name.find('.'));
    bool home_party_or_patio = false;
    for (std::size_t r = 0; r < craft_table_records && !home_party_or_patio; ++r) {
      home_party_or_patio = stem == craft.c_str() + craft_hp_table_offset + r * craft_hp_record + 16;
    }
    if (home_party_or_patio) room = 1;

    std::string path = log_dir + name;
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) fail("cannot open", path);
    char header[header_size];
    if (read(fd, header, sizeof header) != static_cast<ssize_t>(sizeof header)) fail("short", path);
    if (std::memcmp(header, "qorv index", 10) == 0) {
      std::string title = signboard_title(sign_dir + part + "_", room);
      std::memset(header + title_offset, 0, title_bytes);
      std::memcpy(header + title_offset, title.data(), title.size());
      if (pwrite(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) fail("cannot write", path);
      ++written;
    }
    if (close(fd) != 0) fail("cannot close", path);
    if (spawn != nullptr) {
      spawn_and_wait(spawn);
      spawn_and_wait(spawn);
    }
  }
  std::printf("%zu\n", written);
  return 0;
}
