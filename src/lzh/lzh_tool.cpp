#include "lzh/lzh_tool.h"

#include <cstdint>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "lzh/backup_name.h"
#include "lzh/lzh_reader.h"
#include "lzh/lzh_writer.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/dos_path.h"
#include "platform/dos_search.h"
#include "platform/drive_map.h"
#include "platform/durable_files.h"
#include "platform/held_file_bytes.h"
#include "platform/host_path.h"
#include "platform/program_arguments.h"
#include "text/escaped_text.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr std::string_view program = "veldmor-lzh";

const char usage_text[] =
    "usage: veldmor-lzh COMMAND [switches] ARCHIVE [DIR | FILE...]\n"
    "  e, x  ARCHIVE [DIR]    extract every member into DIR (default: the current directory)\n"
    "  a     ARCHIVE FILE...  store the files, replacing members of the same name\n"
    "  u     ARCHIVE FILE...  the same, but only files newer than their members\n"
    "  l, v  ARCHIVE          list the members\n"
    "  t     ARCHIVE          test every member's CRC\n"
    "An ARCHIVE named without an extension that names no file is ARCHIVE.LZH.\n"
    "Switches (-x or /x, anywhere; \"--\" ends them):\n"
    "  -o     e, x: overwrite files that exist in DIR (without it, nothing is extracted then)\n"
    "  -h, /?, --help  show this text\n"
    "Other switches are accepted and ignored.\n";

int report(int code, const std::string& message) {
  console_err(std::string(program) + ": " + message + "\n");
  return code;
}

bool is_separator_at(std::string_view path, std::size_t i) {
  return (path[i] == '\\' || path[i] == '/') && !is_sjis_trail_at(path, i);
}

// The last component of a path, after '\', '/' or a drive's ':'.
std::string bare_name_of(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (is_sjis_lead_byte(path[i])) {
      ++i;
      continue;
    }
    if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[i] == ':')) start = i + 1;
  }
  return std::string(path.substr(start));
}

// DIR and a member's name joined with the separator DIR uses.
std::string join(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::size_t last = dir.size() - 1;
  if (is_separator_at(dir, last) || (dir.size() == 2 && dir[1] == ':')) return std::string(dir) + std::string(name);
  bool dos = dir.find('\\') != std::string_view::npos || (dir.size() >= 2 && dir[1] == ':');
  return std::string(dir) + (dos ? "\\" : "/") + std::string(name);
}

// A member's name may only name a file in DIR itself: no separator, drive,
// control character, "." or "..". A '\' may be the second byte of a
// double-byte character, which both hosts' path layers take it for; a lead
// byte hides only a byte that can be a second byte, so a '/', ':' or
// control byte after one is still seen.
bool safe_member_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(name[i]);
    if (is_sjis_lead_byte(b) && i + 1 < name.size() && is_sjis_trail_byte(name[i + 1])) {
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F || b == ':' || b == '/' || b == '\\') return false;
  }
  return true;
}

// An error of the layer, which begins with the path it was given (`path`
// or `other`), naming `shown` instead: a member's destination with its name
// escaped in place of the raw name or of a temporary file.
std::string named_as(std::string error, std::string_view shown, std::string_view path, std::string_view other = {}) {
  for (std::string_view given : {path, other}) {
    if (given.empty()) continue;
    std::string prefix = std::string(given) + ": ";
    if (error.compare(0, prefix.size(), prefix) == 0) {
      error.erase(0, prefix.size());
      break;
    }
  }
  return std::string(shown) + ": " + error;
}

// The layer's last error, naming `shown` in place of `path` or `other`.
std::string file_error_as(std::string_view shown, std::string_view path, std::string_view other = {}) {
  return named_as(last_file_error(), shown, path, other);
}

struct CommandLine {
  char command = 0;
  bool overwrite = false;  // -o: extraction may replace existing files
  bool help = false;       // /?, -?, -h or --help: the usage is shown
  std::vector<std::string> operands;  // the archive, then DIR or FILEs
};

// A switch is '-' or '/' with letters after it (not a host path: no further
// '/' and no '.'), before the archive; "--" ends them.
bool is_switch(const std::string& arg) {
  if (arg.size() < 2) return false;
  if (arg[0] == '-') return true;
  if (arg[0] != '/') return false;
  return arg.find('/', 1) == std::string::npos && arg.find('.') == std::string::npos;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// After the archive, a switch has the DOS archivers' short form, a letter
// and at most two digits or signs ("-o", "/o", "-m1", "/x+"), so that a
// directory or file whose name begins with '-' or '/' ("/tmp", "-LOG.TXT")
// is still one.
bool is_short_switch(const std::string& arg) {
  if (arg.size() < 2 || arg.size() > 4 || (arg[0] != '-' && arg[0] != '/') || !is_ascii_letter(arg[1])) return false;
  for (std::size_t i = 2; i < arg.size(); ++i) {
    if (!((arg[i] >= '0' && arg[i] <= '9') || arg[i] == '+' || arg[i] == '-')) return false;
  }
  return true;
}

bool is_help(const std::string& arg) { return arg == "/?" || arg == "-?" || arg == "-h" || arg == "/h" || arg == "--help"; }

std::optional<CommandLine> parse(const std::vector<std::string>& args, std::string& error) {
  CommandLine line;
  bool switches = true;
  for (const std::string& arg : args) {
    if (switches) {
      if (arg == "--") {
        switches = false;
        continue;
      }
      if (is_help(arg)) {
        line.help = true;
        return line;
      }
      if (line.operands.empty() ? is_switch(arg) : is_short_switch(arg)) {
        if (arg.size() == 2 && ascii_lower(arg[1]) == 'o') line.overwrite = true;
        continue;
      }
    }
    if (line.command == 0) {
      if (arg.size() != 1 || std::string_view("exaulvt").find(ascii_lower(arg[0])) == std::string_view::npos) {
        error = "unknown command '" + arg + "'";
        return std::nullopt;
      }
      line.command = ascii_lower(arg[0]);
      continue;
    }
    line.operands.push_back(arg);
  }
  if (line.command == 0) {
    error = "no command given";
    return std::nullopt;
  }
  if (line.operands.empty()) {
    error = "no archive given";
    return std::nullopt;
  }
  bool adding = line.command == 'a' || line.command == 'u';
  bool extracting = line.command == 'e' || line.command == 'x';
  if (adding && line.operands.size() < 2) {
    error = "no file to store given";
    return std::nullopt;
  }
  if (extracting && line.operands.size() > 2) {
    error = "only one directory may follow the archive: '" + line.operands[2] + "'";
    return std::nullopt;
  }
  if (!adding && !extracting && line.operands.size() > 1) {
    error = "unexpected argument '" + line.operands[1] + "'";
    return std::nullopt;
  }
  return line;
}

// The archive named: a name without an extension that names no file is
// NAME.LZH, as the DOS archivers took it ("NAME." is the file NAME itself).
// Not while VELDMOR's backup of NAME stands beside it: then a round trip is
// packing the plain index file NAME, moved aside, into an archive NAME.
std::string archive_named(const std::string& given) {
  std::string bare = bare_name_of(given);
  if (bare.empty() || bare.find('.') != std::string::npos) return given;
  if (name_kind(given) != NameKind::Missing || name_kind(backup_path(given)) != NameKind::Missing) return given;
  return given + ".LZH";
}

// The archive opened and listed, read from the file as members are decoded;
// an exit code when that fails.
std::optional<LzhArchiveFile> open_listed(const std::string& path, int& code) {
  std::string error;
  auto archive = open_lzh_archive(path, &error);
  if (!archive) {
    code = report(lzh_exit_file, error);
    return std::nullopt;
  }
  if (!archive->listed.ok) {
    close_lzh_archive(*archive);  // only read: nothing is lost if the close fails
    code = report(lzh_exit_damaged, path + ": " + archive->listed.error);
    return std::nullopt;
  }
  return archive;
}

// The archive at `path` from the bytes the program holds of its file, while
// `now`, a look just taken, shows that file as they were read from it: its
// buffer holds every byte, so that it is listed and decoded from memory and
// the file is never read. None when nothing is held of it; a damaged
// archive is said as open_listed says it (`code` set).
std::optional<LzhArchiveFile> held_archive(const std::string& path, const FileStamp& now, int& code) {
  const std::string* bytes = held_file_bytes(now);
  if (bytes == nullptr) return std::nullopt;
  LzhArchiveFile archive;
  archive.file.name = path;
  archive.size = bytes->size();
  archive.listed = list_lzh_archive(*bytes);
  archive.buffer = *bytes;
  archive.buffer_at = 0;
  archive.file_at = archive.size;
  if (!archive.listed.ok) {
    code = report(lzh_exit_damaged, path + ": " + archive.listed.error);
    return std::nullopt;
  }
  return archive;
}

// open_listed for an archive looked at just before (`now`): from the bytes
// held of it where there are.
std::optional<LzhArchiveFile> open_listed(const std::string& path, const FileStamp& now, int& code) {
  code = 0;
  auto held = held_archive(path, now, code);
  if (held || code != 0) return held;
  return open_listed(path, code);
}

// The archive's bytes, all of them, when its file's buffer holds them (a
// small archive read back whole).
const std::string* all_bytes_of(const LzhArchiveFile& archive) {
  bool whole = archive.buffer_at == 0 && archive.buffer.size() == archive.size;
  return whole ? &archive.buffer : nullptr;
}

// The exit code of a member that did not decode.
int decode_failure(const std::string& archive_path, LzhDecode decoded, const std::string& error) {
  if (decoded == LzhDecode::Unreadable) return report(lzh_exit_file, error);
  return report(lzh_exit_damaged, archive_path + ": " + error);
}

std::string two_digits(int v) {
  std::string digits = std::to_string(v);
  if (v < 10) digits.insert(digits.begin(), '0');
  return digits;
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// The member's date and time as "YYYY-MM-DD hh:mm:ss".
std::string member_date(const LzhMember& m) {
  int year, month, day, hour, minute, second;
  if (m.header_level < 2) {
    std::uint32_t t = m.dos_time;
    year = 1980 + static_cast<int>(t >> 25);
    month = static_cast<int>((t >> 21) & 0x0F);
    day = static_cast<int>((t >> 16) & 0x1F);
    hour = static_cast<int>((t >> 11) & 0x1F);
    minute = static_cast<int>((t >> 5) & 0x3F);
    second = static_cast<int>((t & 0x1F) * 2);
  } else {
    LocalTime lt = local_time(m.unix_time);
    year = lt.year;
    month = lt.month;
    day = lt.day;
    hour = lt.hour;
    minute = lt.minute;
    second = lt.second;
  }
  return std::to_string(year) + "-" + two_digits(month) + "-" + two_digits(day) + " " + two_digits(hour) + ":" +
         two_digits(minute) + ":" + two_digits(second);
}

int list_command(const std::string& archive_path) {
  int code = 0;
  auto archive = open_listed(archive_path, code);
  if (!archive) return code;
  close_lzh_archive(*archive);  // only read
  std::string out = "  Original    Packed  Method  Date       Time      Name\n"
                    "---------- ---------  ------  ---------- --------  ----------------\n";
  std::uint64_t original = 0, packed = 0;
  for (const LzhMember& m : archive->listed.members) {
    out += padded(std::to_string(m.original_size), 10) + " " + padded(std::to_string(m.packed_size), 9) + "  " +
           m.method + "   " + member_date(m) + "  " + lzh_member_path(m) + (m.is_directory ? "/" : "") + "\n";
    original += m.original_size;
    packed += m.packed_size;
  }
  out += "---------- ---------  ------  ---------- --------  ----------------\n";
  out += padded(std::to_string(original), 10) + " " + padded(std::to_string(packed), 9) + "  " +
         std::to_string(archive->listed.members.size()) +
         (archive->listed.members.size() == 1 ? " member\n" : " members\n");
  console_out(out);
  return lzh_exit_ok;
}

int test_command(const std::string& archive_path) {
  int code = 0;
  auto archive = open_listed(archive_path, code);
  if (!archive) return code;
  for (const LzhMember& m : archive->listed.members) {
    std::string error;
    LzhDecode decoded = decode_lzh_member(*archive, m, nullptr, &error);
    if (decoded != LzhDecode::Ok) {
      close_lzh_archive(*archive);
      return decode_failure(archive_path, decoded, error);
    }
  }
  close_lzh_archive(*archive);  // only read
  console_out(archive_path + ": " + std::to_string(archive->listed.members.size()) +
              (archive->listed.members.size() == 1 ? " member" : " members") + ", every CRC matches\n");
  return lzh_exit_ok;
}

constexpr std::size_t read_back_chunk_bytes = 65536;

// The file written, still open, has the size and CRC-16 of what was written
// to it: read back from its start in chunks through its own handle.
bool reads_back_as_written(DosFile& file, const std::string& path, const std::string& shown, std::uint64_t written,
                           std::uint16_t written_crc, std::string& error) {
  if (!seek_file(file, 0, SeekFrom::Start)) {
    error = file_error_as(shown, path);
    return false;
  }
  std::string chunk;
  std::uint64_t size = 0;
  std::uint16_t crc = 0;
  bool ok = true;
  // A read that comes short has met the end.
  while ((ok = read_file(file, read_back_chunk_bytes, chunk))) {
    size += chunk.size();
    crc = lzh_crc16(chunk, crc);
    if (chunk.size() < read_back_chunk_bytes) break;
  }
  if (!ok) {
    error = file_error_as(shown, path);
    return false;
  }
  if (size != written || crc != written_crc) {
    error = shown + ": the file written does not read back as written";
    return false;
  }
  return true;
}

// The extracted file gets the member's time, as the DOS archivers gave it:
// the Unix time that the header records (level 2, or a level 1 extension),
// else its DOS date and time, which are local. A member whose date is no
// date leaves the file its time of extraction.
// It is set through the file's handle, once nothing more is written.
bool give_member_time(DosFile& file, const LzhMember& m, std::string& error) {
  std::optional<std::int64_t> seconds;
  if (m.header_level >= 2 || m.unix_time != 0) {
    seconds = m.unix_time;
  } else {
    std::uint32_t t = m.dos_time;
    LocalTime local;
    local.year = 1980 + static_cast<int>(t >> 25);
    local.month = static_cast<int>((t >> 21) & 0x0F);
    local.day = static_cast<int>((t >> 16) & 0x1F);
    local.hour = static_cast<int>((t >> 11) & 0x1F);
    local.minute = static_cast<int>((t >> 5) & 0x3F);
    local.second = static_cast<int>((t & 0x1F) * 2);
    seconds = unix_time_of_local(local);
  }
  constexpr std::int64_t ns_per_second = 1000000000;
  return !seconds || set_modification_time(file, *seconds * ns_per_second, &error);
}

// Decodes the member into a new temporary file beside `destination`, not
// flushed (an extracted file is a working copy; the archive stays), and
// reads it back; the temporary's path, or none with the file removed and
// the failure reported (`code` set).
std::optional<std::string> extract_to_temp_beside(LzhArchiveFile& archive, const std::string& archive_path,
                                                  const LzhMember& m, const std::string& destination,
                                                  const std::string& shown, int& code) {
  std::string error;
  auto temp = create_temp_beside(destination, lzh_temporary_prefix, &error);
  if (!temp) {
    code = report(lzh_exit_file, named_as(error, shown, destination));
    return std::nullopt;
  }
  std::string write_error;
  std::uint64_t written = 0;
  std::uint16_t written_crc = 0;
  auto to_file = [&](std::string_view piece) {
    written += piece.size();
    written_crc = lzh_crc16(piece, written_crc);
    if (write_file(temp->file, piece)) return true;
    write_error = file_error_as(shown, temp->path);
    return false;
  };
  LzhDecode decoded = decode_lzh_member(archive, m, lzh_file_data_sink(m, to_file), &error);
  std::string read_error;
  bool read_back = decoded == LzhDecode::Ok &&
                   reads_back_as_written(temp->file, temp->path, shown, written, written_crc, read_error);
  std::string time_error;
  bool timed = read_back && give_member_time(temp->file, m, time_error);
  bool closed = close_file(temp->file);
  if (decoded == LzhDecode::Stopped) {
    code = report(lzh_exit_file, write_error);
  } else if (decoded != LzhDecode::Ok) {
    code = decode_failure(archive_path, decoded, error);
  } else if (!closed) {
    code = report(lzh_exit_file, file_error_as(shown, temp->path));
  } else if (!read_back) {
    code = report(lzh_exit_file, read_error);
  } else if (!timed) {
    code = report(lzh_exit_file, named_as(time_error, shown, temp->path));
  } else {
    return temp->path;
  }
  delete_file(temp->path);
  return std::nullopt;
}

// A member on its way to DIR: decoded, written under a temporary name, then
// renamed into place.
struct Extracted {
  std::string destination;  // DIR and the member's name
  std::string shown;        // the same with the name escaped, for messages
  const LzhMember* member = nullptr;
  std::string temp;         // the new file, until it is renamed into place
  std::string replaced;     // with -o: the file from before, until the end
  std::string replaced_name;  // the name it had, in the case it was stored in
  bool placed = false;      // the new file is at `destination`
};

void say(const std::string& message) { console_err(std::string(program) + ": " + message + "\n"); }

// Takes back what was done, last first: each new file goes, each file from
// before gets its name back, every temporary is removed. What cannot be put
// back is said, with the name that holds the file from before.
void undo_extraction(std::vector<Extracted>& files) {
  for (auto f = files.rbegin(); f != files.rend(); ++f) {
    if (!f->temp.empty() && delete_file(f->temp)) f->temp.clear();
    if (f->placed) {
      if (!delete_file(f->destination)) {
        say(file_error_as(f->shown, f->destination) + "; the file extracted there could not be removed again" +
            (f->replaced.empty() ? "" : "; the file from before is kept as " + f->replaced));
        continue;
      }
      f->placed = false;
    }
    if (!f->replaced.empty()) {
      if (!rename_file(f->replaced, f->replaced_name)) {
        say(file_error_as(f->shown, f->destination) + "; the file from before is kept as " + f->replaced);
        continue;
      }
      f->replaced.clear();
    }
  }
}

// Moves the file at f.destination aside under a new hidden name beside it.
bool move_aside(Extracted& f, std::string& error) {
  // A name found without regard to case comes back as it was stored.
  auto host = host_path(f.destination);
  f.replaced_name = host ? split_host_path(*host).dir + stored_name(*host) : f.destination;
  auto aside = create_temp_beside(f.destination, lzh_replaced_prefix, &error);
  if (!aside) {
    error = named_as(error, f.shown, f.destination);
    return false;
  }
  bool closed = close_file(aside->file);
  if (!closed || !rename_file(f.destination, aside->path)) {
    error = file_error_as(f.shown, f.destination) + " (it could not be moved aside to be replaced)";
    delete_file(aside->path);
    return false;
  }
  f.replaced = aside->path;
  return true;
}

// The file a destination names, as the layer takes it ("ABC." is ABC) with
// ASCII case folded outside double-byte characters: two members with one
// key would be written to one file.
std::string file_key(const std::string& destination) {
  std::string key = host_path(destination).value_or(destination);
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (is_sjis_lead_byte(key[i]) && i + 1 < key.size()) {
      ++i;
    } else {
      key[i] = ascii_upper(key[i]);
    }
  }
  return key;
}

// Why an existing name in DIR cannot take a member with -o, or empty.
std::string refusal_of_target(const std::string& destination) {
  switch (name_kind(destination)) {
    case NameKind::Missing:
    case NameKind::File:
      return "";
    case NameKind::Directory:
      return "is a directory";
    case NameKind::Link:
      return "is a symbolic link, which is not replaced";
    case NameKind::Other:
      break;
  }
  return "is not a regular file";
}

int extract_command(const std::string& archive_path, const std::string& dir, bool overwrite) {
  // DIR is not made: a mistyped name would scatter the members elsewhere.
  if (!dir.empty()) {
    NameKind kind = name_kind(dir);
    if (kind == NameKind::Missing) return report(lzh_exit_file, dir + ": no such directory; nothing is extracted");
    if (kind != NameKind::Directory && kind != NameKind::Link) {
      return report(lzh_exit_file, dir + ": not a directory; nothing is extracted");
    }
  }
  int code = 0;
  // Held bytes of the archive are taken after a look at its file, which
  // costs less than its read.
  auto opened = holds_file_bytes() ? open_listed(archive_path, stat_file(archive_path), code)
                                   : open_listed(archive_path, code);
  if (!opened) return code;
  // Only read: nothing is lost if the close fails.
  bool open = true;
  auto close_archive = [&] {
    if (open) close_lzh_archive(*opened);
    open = false;
  };
  auto report_closing = [&](int failed, const std::string& message) {
    close_archive();
    return report(failed, message);
  };
  const LzhArchive& listed = opened->listed;
  // Every name found safe and every target free (or, with -o, a file that
  // may be replaced) before anything is written; then every member decoded
  // and checked into a temporary before any is put in place.
  std::vector<Extracted> files;
  std::vector<std::string> in_the_way;
  std::set<std::string> file_keys;
  // One file alone cannot share its name with another.
  bool several = std::count_if(listed.members.begin(), listed.members.end(),
                               [](const LzhMember& m) { return !m.is_directory; }) > 1;
  for (const LzhMember& m : listed.members) {
    if (m.is_directory) continue;
    if (!safe_member_name(m.name)) {
      return report_closing(lzh_exit_damaged, archive_path + ": member " + lzh_member_path(m) + ": its name is not a file name");
    }
    Extracted f;
    f.destination = join(dir, m.name);
    if (several && !file_keys.insert(file_key(f.destination)).second) {
      return report_closing(lzh_exit_damaged, archive_path + ": more than one member is named " + lzh_member_path(m) +
                                          "; extracting both would overwrite one with the other");
    }
    f.shown = join(dir, escape_listing_field(m.name));  // where it goes: the bare name
    f.member = &m;
    if (name_kind(f.destination) != NameKind::Missing) {
      if (!overwrite) {
        in_the_way.push_back(f.shown + " exists: member " + lzh_member_path(m) +
                             " is not extracted over it (-o overwrites)");
      } else if (std::string why = refusal_of_target(f.destination); !why.empty()) {
        return report_closing(lzh_exit_damaged, f.shown + ": " + why + "; member " + lzh_member_path(m) +
                                            " cannot be extracted there; nothing is extracted");
      } else if (is_read_only_file(f.destination)) {
        return report_closing(lzh_exit_file, f.shown + ": file is read-only; nothing is extracted");
      }
    }
    files.push_back(std::move(f));
  }
  if (!in_the_way.empty()) {
    // A damaged member is the first thing to say.
    for (const Extracted& f : files) {
      std::string error;
      LzhDecode decoded = decode_lzh_member(*opened, *f.member, nullptr, &error);
      if (decoded != LzhDecode::Ok) {
        close_archive();
        return decode_failure(archive_path, decoded, error);
      }
    }
    for (const std::string& line : in_the_way) say(line);
    return report_closing(lzh_exit_damaged, archive_path + ": nothing is extracted");
  }
  for (auto& f : files) {
    auto temp = extract_to_temp_beside(*opened, archive_path, *f.member, f.destination, f.shown, code);
    if (!temp) {
      undo_extraction(files);
      close_archive();
      return code;
    }
    f.temp = *temp;
  }
  close_archive();
  // Into place one by one; a rename that fails takes back those before it.
  // A file that appeared since the check is never replaced without -o.
  for (auto& f : files) {
    std::string error;
    if (overwrite && name_kind(f.destination) != NameKind::Missing && !move_aside(f, error)) {
      undo_extraction(files);
      return report(lzh_exit_file, error + "; nothing is extracted");
    }
    if (!rename_file_new(f.temp, f.destination, true)) {
      error = file_error_as(f.shown, f.destination, f.temp);
      undo_extraction(files);
      return report(lzh_exit_file, error + " (it could not be put in place); nothing is extracted");
    }
    f.temp.clear();
    f.placed = true;
  }
  int result = lzh_exit_ok;
  for (auto& f : files) {
    if (!f.replaced.empty() && !delete_file(f.replaced)) {
      result = report(lzh_exit_file, f.shown + " is extracted, but the file it replaced is left as " + f.replaced +
                                         ": " + last_file_error());
    }
  }
  return result;
}

// `other` names the file of `stamp` (looked at as `path`): their identities
// compared where the stamp records one, else both looked at.
bool names_file_of(std::string_view other, const FileStamp& stamp, std::string_view path) {
  if (stamp.device == 0 && stamp.inode == 0) return is_same_file(other, path);
  FileStamp there = stat_file(other);
  return there.exists && there.device == stamp.device && there.inode == stamp.inode;
}

// Why the archive's file may not be replaced by a new one under the name
// `file` (the path given, links followed; `stamp` what a look at it found),
// or empty. The new archive takes only that one name: any other name (hard
// link) of the old file would keep the old content. The exception is the
// backup that a round trip keeps beside its target while the pack runs,
// which is there to keep the content from before.
std::string other_names_problem(const std::string& given, const std::string& file, const FileStamp& stamp) {
  // The look that made the stamp counted the names where the host tells.
  auto names = stamp.names != 0 ? std::optional<std::uint64_t>(stamp.names) : name_count(file);
  if (!names) return last_file_error();
  if (*names <= 1) return "";
  std::uint64_t allowed = 1;
  std::string kept = backup_path(given);
  if (names_file_of(kept, stamp, file)) ++allowed;
  if (file != given && backup_path(file) != kept && names_file_of(backup_path(file), stamp, file)) ++allowed;
  if (*names <= allowed) return "";
  return given + ": the archive has " + std::to_string(*names) +
         " names (hard links); the others would keep the archive from before, so it is not updated";
}

constexpr std::size_t compare_chunk_bytes = 65536;

// A sink that compares what is decoded with the bytes of a file stored:
// those the pack held (`have`, with `ended` set and no file), or the file's,
// read in step, in chunks.
struct FileComparison {
  std::optional<DosFile> file;
  std::string have;
  std::size_t at = 0;
  bool ended = false;  // `have` reaches the end: a read came short
  bool same = true;
};

LzhSink comparing_with(FileComparison& c) {
  return [&c](std::string_view piece) {
    while (!piece.empty()) {
      if (c.at == c.have.size()) {
        if (c.ended || !read_file(*c.file, compare_chunk_bytes, c.have) || c.have.empty()) return c.same = false;
        c.ended = c.have.size() < compare_chunk_bytes;
        c.at = 0;
      }
      std::size_t n = std::min(piece.size(), c.have.size() - c.at);
      if (piece.substr(0, n) != std::string_view(c.have).substr(c.at, n)) return c.same = false;
      piece.remove_prefix(n);
      c.at += n;
    }
    return true;
  };
}

// The comparison came to the file's end, with every byte the same.
bool compared_whole(FileComparison& c) {
  if (c.at != c.have.size()) {
    c.same = false;  // the file goes on past the data
  } else if (c.same && !c.ended) {
    c.same = read_file(*c.file, 1, c.have) && c.have.empty();
  }
  bool closed = !c.file || close_file(*c.file);
  return c.same && closed;
}

std::string ascii_upper_name(std::string name) {
  for (char& c : name) c = ascii_upper(c);
  return name;
}

// For u: the file is newer than the member of its name, by the member's
// own clock (its Unix time where it records one, else its DOS date and
// time, to the two seconds DOS keeps); true when there is no such member.
bool newer_than_member(const LzhFileToStore& f, const LzhArchive& listed) {
  for (const LzhMember& m : listed.members) {
    if (m.is_directory || ascii_upper_name(m.name) != ascii_upper_name(f.name)) continue;
    if (m.header_level >= 2 || m.unix_time != 0) return f.unix_time > m.unix_time;
    return f.dos_time > m.dos_time;
  }
  return true;
}

// A file to store of at most this many bytes is read whole before the pack,
// up to this many in all: what it stored is then compared with the bytes it
// read, not with the file read again.
constexpr std::uint64_t most_read_whole = 256 * 1024;
constexpr std::uint64_t most_read_whole_in_all = 1024 * 1024;

// A file whose owner-write bit is clear is read-only (is_read_only_file).
constexpr std::uint32_t owner_write_bit = 0200;

// The file to store looked at: its time, from the open file (for u, from
// its name first: a file not newer than its member in `old` is said and
// left out, `f.name` cleared, without being opened), and its bytes read
// into f.data (its source path then cleared) when it has at most `room`
// bytes. False (`code` set) when it cannot be read or changes while it is.
bool look_at_file_to_store(LzhFileToStore& f, const LzhArchive* old, bool only_newer, std::uint64_t& room,
                           int& code) {
  std::string error;
  auto take_time = [&](std::int64_t mtime) {
    f.unix_time = mtime;
    LocalTime lt = local_time(mtime);
    f.dos_time = dos_date_time(lt.year, lt.month, lt.day, lt.hour, lt.minute, lt.second);
  };
  // A look's time, in whole seconds since 1970 (rounded down).
  auto take_time_of = [&](const FileStamp& look) {
    constexpr std::int64_t ns_per_second = 1000000000;
    std::int64_t seconds = look.mtime_ns / ns_per_second;
    if (look.mtime_ns % ns_per_second < 0) --seconds;
    take_time(seconds);
  };
  bool timed = false;
  if (only_newer && old) {
    auto mtime = modification_time(f.source_path, &error);
    if (!mtime) {
      code = report(lzh_exit_file, error);
      return false;
    }
    take_time(*mtime);
    timed = true;
    if (!newer_than_member(f, *old)) {
      console_out(std::string(program) + ": " + escape_listing_field(f.name) +
                  " is not newer than its member; the member is kept\n");
      f.name.clear();
      return true;
    }
  }
  // Bytes the program holds of the file, while a look shows it unchanged
  // since they were read, are stored without opening it.
  if (!timed && holds_file_bytes()) {
    FileStamp now = stat_file(f.source_path);
    const std::string* held = held_file_bytes(now);
    if (held != nullptr && now.size <= most_read_whole && now.size <= room) {
      take_time_of(now);
      f.data = *held;
      room -= now.size;
      f.source_path.clear();
      return true;
    }
  }
  // The open's own look gives the file's time.
  FileStamp look;
  auto file = open_file(f.source_path, OpenMode::Read, look);
  if (!file) {
    code = report(lzh_exit_file, last_file_error());
    return false;
  }
  // Only read: nothing is lost if a close fails.
  auto fail = [&](const std::string& why) {
    close_file(*file);
    code = report(lzh_exit_file, why);
    return false;
  };
  if (!timed) take_time_of(look);
  std::uint64_t size = file->size;
  if (size <= most_read_whole && size <= room) {
    // One byte more than its size is asked for, to see that it ends there.
    if (!read_file(*file, static_cast<std::size_t>(size) + 1, f.data)) return fail(last_file_error());
    if (f.data.size() != size) return fail(f.source_path + ": changed while it was stored");
    room -= size;
    f.source_path.clear();
  }
  close_file(*file);
  return true;
}

int add_command(const std::string& archive_given, const std::vector<std::string>& paths, bool only_newer) {
  // An archive reached through a symbolic link is replaced where the link
  // points; the link stays.
  auto followed = link_followed_path(archive_given);
  if (!followed) return report(lzh_exit_file, last_file_error());
  const std::string& archive_path = *followed;
  std::optional<LzhArchiveFile> old;
  std::optional<std::uint32_t> bits;
  FileStamp stamp = stat_file(archive_path);
  if (stamp.exists) {
    // Its permission bits (from the same look) say whether it may be
    // written, and the new archive gets them.
    bits = stamp.bits;
    if ((*bits & owner_write_bit) == 0) return report(lzh_exit_file, archive_given + ": file is read-only");
    if (std::string problem = other_names_problem(archive_given, archive_path, stamp); !problem.empty()) {
      return report(lzh_exit_file, problem);
    }
    int code = 0;
    old = open_listed(archive_path, stamp, code);
    if (!old) return code;
  }
  auto report_closing = [&](int code, const std::string& message) {
    if (old) close_lzh_archive(*old);  // only read
    old.reset();
    return report(code, message);
  };
  std::vector<LzhFileToStore> files;
  std::uint64_t room = most_read_whole_in_all;
  for (const std::string& path : paths) {
    LzhFileToStore f;
    f.name = bare_name_of(path);
    if (f.name.empty()) return report_closing(lzh_exit_usage, path + ": not a file name");
    f.source_path = path;
    int code = 0;
    if (!look_at_file_to_store(f, old ? &old->listed : nullptr, only_newer, room, code)) {
      if (old) close_lzh_archive(*old);  // only read
      return code;
    }
    if (!f.name.empty()) files.push_back(std::move(f));
  }
  if (files.empty()) {
    if (old) close_lzh_archive(*old);  // only read; u stored nothing, the archive stays as it was
    return lzh_exit_ok;
  }
  // The new archive goes to a temporary file beside the old one, written as
  // a stream, given the old one's permission bits and flushed to the disk.
  std::string error;
  auto temp = create_temp_beside(archive_path, lzh_temporary_prefix, &error);
  if (!temp) return report_closing(lzh_exit_file, named_as(error, archive_given, archive_path));
  std::uint64_t size = 0;
  LzhWrite written = write_updated_lzh_archive(temp->file, old ? &*old : nullptr, files, &error, &size);
  if (old) close_lzh_archive(*old);  // only read
  old.reset();
  bool ok = written == LzhWrite::Ok;
  if (!ok && written == LzhWrite::Refused) error = archive_given + ": " + error;
  if (!ok && written == LzhWrite::FileError && error.starts_with(temp->path + ": ")) {
    error = named_as(error, archive_given, temp->path);
  }
  if (ok && bits) ok = set_permission_bits(temp->file, *bits, &error);
  if (ok) ok = sync_file(temp->file, &error);
  auto fail_with_temp = [&](int code, const std::string& why) {
    delete_file(temp->path);
    return report(code, why);
  };
  if (!ok) {
    close_file(temp->file);  // failed already: the temporary goes
    return fail_with_temp(written == LzhWrite::Refused ? lzh_exit_damaged : lzh_exit_file, error);
  }
  // What was written must read back from the disk as the archive meant,
  // through the handle that wrote it: every member decodes (each once), and
  // each file stored comes back as it is.
  auto check = list_open_lzh_archive(std::move(temp->file), size, &error);
  if (!check) return fail_with_temp(lzh_exit_file, error);
  auto fail_checked = [&](int code, const std::string& why) {
    close_lzh_archive(*check);  // failed already: the temporary goes
    return fail_with_temp(code, why);
  };
  const LzhArchive& listed = check->listed;
  if (!listed.ok || !listed.has_end_mark) {
    return fail_checked(lzh_exit_damaged, archive_given + ": the new archive does not read back: " +
                                              (listed.ok ? "its end mark is missing" : listed.error));
  }
  std::map<std::string, std::size_t> stored_at;  // the last member of each name
  for (std::size_t i = 0; i < listed.members.size(); ++i) {
    if (!listed.members[i].is_directory) stored_at[ascii_upper_name(listed.members[i].name)] = i;
  }
  std::vector<const LzhFileToStore*> file_of(listed.members.size(), nullptr);
  for (const LzhFileToStore& f : files) {
    auto it = stored_at.find(ascii_upper_name(f.name));
    if (it == stored_at.end()) {
      return fail_checked(lzh_exit_file, archive_given + ": " + escape_listing_field(f.name) + " does not read back as stored");
    }
    file_of[it->second] = &f;
  }
  for (std::size_t i = 0; i < listed.members.size(); ++i) {
    const LzhFileToStore* f = file_of[i];
    FileComparison comparison;
    if (f && f->source_path.empty()) {
      comparison.have = f->data;  // the bytes read to store it
      comparison.ended = true;
    } else if (f) {
      comparison.file = open_file(f->source_path, OpenMode::Read);
      if (!comparison.file) return fail_checked(lzh_exit_file, last_file_error());
    }
    LzhDecode decoded = decode_lzh_member(*check, listed.members[i], f ? comparing_with(comparison) : LzhSink(), &error);
    bool same = !f || compared_whole(comparison);
    if (decoded == LzhDecode::Damaged) {
      return fail_checked(lzh_exit_damaged, archive_given + ": the new archive does not read back: " + error);
    }
    if (decoded == LzhDecode::Unreadable) return fail_checked(lzh_exit_file, error);
    if (decoded != LzhDecode::Ok || !same) {
      return fail_checked(lzh_exit_file, archive_given + ": " + escape_listing_field(f->name) + " does not read back as stored");
    }
  }
  // What was read back, when it was read whole, is held for the caller
  // that checks the new archive next (the round trip, which holds bytes of
  // its own already; a program of its own ends here), by the look at the
  // file that holds it: nothing writes it after this.
  std::optional<FileStamp> written_look;
  std::string read_back;
  const std::string* all = holds_file_bytes() ? all_bytes_of(*check) : nullptr;
  if (all != nullptr) {
    written_look = look_at_open_file(check->file);
    if (written_look) read_back = *all;
  }
  if (!close_lzh_archive(*check)) return fail_with_temp(lzh_exit_file, file_error_as(archive_given, temp->path));
  if (!rename_file(temp->path, archive_path, true)) {
    return fail_with_temp(lzh_exit_file, archive_given + ": could not be replaced (" + last_file_error() + ")");
  }
  if (!sync_directory_of(archive_path, &error)) return report(lzh_exit_file, error);
  if (written_look) hold_file_bytes(*written_look, std::move(read_back));
  return lzh_exit_ok;
}

// The files to store with DOS wild cards expanded, where the system leaves
// that to the program (Windows), as the DOS archivers did: a name with '*'
// or '?' stands for the normal files it matches, in name order. A pattern
// that matches nothing is an error.
std::optional<std::vector<std::string>> expanded_file_operands(const std::vector<std::string>& operands,
                                                               std::string& error) {
  if (!arguments_keep_wild_cards()) return operands;
  std::vector<std::string> paths;
  for (const std::string& operand : operands) {
    PathParts parts = split_path_whole(operand);
    if ((parts.name + parts.ext).find_first_of("*?") == std::string::npos) {
      paths.push_back(operand);
      continue;
    }
    FoundFiles found = find_normal_files(operand);
    if (found.names.empty()) {
      error = operand + ": no file matches";
      return std::nullopt;
    }
    for (const std::string& name : found.names) paths.push_back(found.dir_prefix + name);
  }
  return paths;
}

int run_with_host_paths(const std::vector<std::string>& args) {
  std::string error;
  auto line = parse(args, error);
  if (!line) {
    console_err(std::string(program) + ": " + error + "\n" + usage_text);
    return lzh_exit_usage;
  }
  if (line->help) {
    console_out(usage_text);
    return lzh_exit_ok;
  }
  const std::string archive = archive_named(line->operands[0]);
  switch (line->command) {
    case 'e':
    case 'x':
      return extract_command(archive, line->operands.size() > 1 ? line->operands[1] : std::string(),
                             line->overwrite);
    case 'a':
    case 'u': {
      auto files = expanded_file_operands(std::vector<std::string>(line->operands.begin() + 1, line->operands.end()),
                                          error);
      if (!files) return report(lzh_exit_file, error);
      return add_command(archive, *files, line->command == 'u');
    }
    case 'l':
    case 'v':
      return list_command(archive);
    default:
      return test_command(archive);
  }
}

}  // namespace

int run_lzh_tool(const std::vector<std::string>& args) {
  // Its operands are host paths, also inside veldmor, which has mapped the
  // suite's paths it hands over: none goes through VELDMOR_DRIVES again.
  bool before = take_host_paths_only(true);
  int code = run_with_host_paths(args);
  take_host_paths_only(before);
  return code;
}

}  // namespace veldmor
