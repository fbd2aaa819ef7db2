#include "lzh/lzh_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "lzh/lzh_reader.h"
#include "support/test_support.h"

namespace veldmor::test {

namespace {

std::uint32_t next(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Double-byte characters: hiragana, katakana and some kanji rows.
std::string sjis_char(std::uint32_t r) {
  static const unsigned char leads[] = {0x82, 0x82, 0x83, 0x88, 0x89, 0x8A, 0x90, 0x93, 0x95};
  unsigned char lead = leads[r % sizeof leads];
  unsigned char trail = static_cast<unsigned char>(0x9F + (r >> 8) % 0x50);
  if (lead == 0x83) trail = static_cast<unsigned char>(0x40 + (r >> 8) % 0x3E);
  return std::string{static_cast<char>(lead), static_cast<char>(trail)};
}

}  // namespace

std::string level3_member(const std::string& name, const std::string& data) {
  auto put = [](std::string& b, std::uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) b += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  std::string ext = "\x01" + name;  // the name, then the next size: none
  put(ext, 0, 4);
  std::string h;
  put(h, 4, 2);  // the word size of level 3
  h += "-lh0-";
  put(h, data.size(), 4);
  put(h, data.size(), 4);
  put(h, 800000000, 4);  // 1995-05-09, Unix time
  h += '\x20';
  h += '\x03';
  put(h, lzh_crc16(data), 2);
  h += 'M';
  put(h, 32 + ext.size(), 4);  // the whole header
  put(h, ext.size(), 4);       // the first extended header
  return h + ext + data;
}

std::string sjis_text(std::size_t size, std::uint32_t seed) {
  std::uint32_t state = seed * 2654435761u + 1;
  std::vector<std::string> words;
  for (int i = 0; i < 300; ++i) {
    std::string w;
    int n = 1 + static_cast<int>(next(state) % 4);
    for (int k = 0; k < n; ++k) w += sjis_char(next(state));
    words.push_back(w);
  }
  std::string text;
  while (text.size() < size) {
    std::uint32_t r = next(state);
    // Frequent words come up far more often than rare ones.
    std::size_t pick = (r % 300) * (r % 300) / 300;
    text += words[pick];
    std::uint32_t s = next(state) % 40;
    if (s == 0) text += "\x81\x42\r\n";          // full stop, line end
    else if (s == 1) text += "\x81\x41";         // comma
    else if (s == 2) text += ' ' + std::to_string(next(state) % 1000) + ' ';
    else if (s == 3) text += "\r\n> ";
  }
  text.resize(size);
  return text;
}

std::string index_like(std::size_t records) {
  std::string bytes = std::string("qorv index file ver1.9") + std::string(33, '\0');
  bytes += std::string("\x03\x00", 2) + "FORUM" + std::string(7, '\0');
  bytes += "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x5e\x83\x43\x83\x67\x83\x8b";
  bytes.resize(110, '\0');
  std::uint32_t offset = 0;
  std::uint32_t state = 99;
  for (std::size_t i = 0; i < records; ++i) {
    std::uint32_t number = static_cast<std::uint32_t>(i + 1);
    std::uint32_t length = 200 + next(state) % 1800;
    for (std::uint32_t v : {number, offset, length}) {
      for (int k = 0; k < 4; ++k) bytes += static_cast<char>((v >> (8 * k)) & 0xFF);
    }
    offset += length;
  }
  return bytes;
}

std::string random_bytes(std::size_t size, std::uint32_t seed) {
  std::uint32_t state = seed * 2246822519u + 3;
  std::string bytes(size, '\0');
  for (auto& c : bytes) c = static_cast<char>(next(state) >> 24);
  return bytes;
}

std::string jlha_program() { return find_on_path("jlha"); }
std::string lhasa_program() { return find_on_path("lhasa"); }

// The committed copy of jlha's archive of these files: named after the
// command and a hash of the names and bytes, so that a changed input needs
// a new copy.
std::string jlha_fixture_path(const std::string& command, const std::vector<NamedBytes>& files) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  auto add = [&hash](std::string_view bytes) {
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    hash = (hash ^ 0xFF) * 1099511628211ull;
  };
  for (const auto& f : files) {
    add(f.name);
    add(f.bytes);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  std::string path = VELDMOR_SOURCE_DIR;
  path += "/tests/lzh/fixtures/jlha-";
  path += command;
  path += "-";
  path += hex;
  path += ".lzh";
  return path;
}

std::string jlha_archive(const std::string& dir, const std::string& command, const std::vector<NamedBytes>& files) {
  std::vector<std::string> args{command, "made.lzh"};
  for (const auto& f : files) {
    auto slash = f.name.rfind('/');
    if (slash != std::string::npos) make_dir(dir + "/" + f.name.substr(0, slash));
    write_bytes(dir + "/" + f.name, f.bytes);
    args.push_back(f.name);
  }
  const std::string fixture = jlha_fixture_path(command, files);
#ifdef _WIN32
  // No jlha here: the archive it wrote on Linux (VELDMOR_RECORD_JLHA=1 there
  // records it), which the test reads like a fresh one.
  if (!file_exists(fixture)) {
    ADD_FAILURE() << "no committed jlha archive " << fixture << " (record it on Linux with VELDMOR_RECORD_JLHA=1)";
    return std::string();
  }
  std::string archive = read_bytes(fixture);
  write_bytes(dir + "/made.lzh", archive);
  return archive;
#else
  RunOptions options;
  options.cwd = dir;
  RunResult r = run_program(jlha_program(), args, options);
  std::string archive = file_exists(dir + "/made.lzh") ? read_bytes(dir + "/made.lzh") : std::string();
  if (r.exit_code != 0 || archive.empty()) {
    ADD_FAILURE() << "jlha " << command << " failed: " << r.out << r.err;
    return std::string();
  }
  // Every archive a test takes from jlha is committed, for the Windows
  // build's run of the same test.
  if (get_env("VELDMOR_RECORD_JLHA") == "1") {
    write_bytes(fixture, archive);
  } else {
    EXPECT_TRUE(file_exists(fixture)) << "no committed jlha archive " << fixture
                                      << ": run the test with VELDMOR_RECORD_JLHA=1 and commit it";
  }
  return archive;
#endif
}

}  // namespace veldmor::test
