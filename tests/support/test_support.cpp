/*
 * The helpers that are the same on each platform: removing scratch trees, reading and writing
 * whole files, and setting up the fake archiver. Paths become standard library paths through
 * fs_path, which each platform defines for itself. The standard library changes files without the
 * platform layer noticing, so the functions meant for files the layer will look up also drop its
 * cached directory listings.
 */
#include "support/test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/host_path.h"

namespace veldmor::test {

namespace {

// Removes `dir` and everything in it, once over: what cannot go stays
// (a file another part of the process holds open on Windows), and the walk
// still ends. Tests make files read-only; write access is given back first.
void remove_tree(const std::filesystem::path& dir) {
  std::error_code ec;
  std::vector<std::filesystem::path> entries;
  // The entries are collected before anything is deleted, as deleting during the walk could
  // disturb the iterator. A directory that cannot be listed gives none.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  for (const auto& entry : entries) {
    std::error_code ignored;
    std::filesystem::permissions(entry, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    // The status of the link itself is asked for, so a link to a directory is removed as a link
    // and its target is not walked into.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(entry, ignored))) {
      remove_tree(entry);
    } else {
      std::filesystem::remove(entry, ignored);
    }
  }
  std::filesystem::remove(dir, ec);
}

}  // namespace

TempDir::~TempDir() { remove_tree(fs_path(path)); }

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open as well, since writing to a stream that did not open leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void write_bytes_behind_layer(const std::string& path, const std::string& bytes) {
  write_bytes(path, bytes);
  forget_directory_cache();
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  // For an empty file this sets the fail bit of `ss`, but str() still gives the empty string.
  ss << in.rdbuf();
  return ss.str();
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  // The link is not followed, so a dangling link counts as existing, and so does a directory.
  return std::filesystem::exists(std::filesystem::symlink_status(fs_path(path), ec));
}

void make_dir(const std::string& path) { std::filesystem::create_directories(fs_path(path)); }

std::string write_fake_archiver(const std::string& path, const std::string& steps) {
#ifdef _WIN32
  const std::string program = path + ".exe";
#else
  const std::string program = path;
#endif
  std::filesystem::copy_file(VELDMOR_FAKE_ARCHIVER, program, std::filesystem::copy_options::overwrite_existing);
  // Named after `path` without the .exe, on Windows too.
  write_bytes(path + ".steps", steps);
  forget_directory_cache();
  return program;
}

bool stopped_at_once(const RunResult& r) {
#ifdef _WIN32
  return r.exit_code == 137;
#else
  return r.exit_code == -1;
#endif
}

// Bytes must be separated by white space: "8F 43" gives two bytes, 8F and 43. A word that does not
// begin as a hex number makes stoi throw.
std::string from_hex(const std::string& hex) {
  std::string out;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
  return out;
}

}  // namespace veldmor::test
