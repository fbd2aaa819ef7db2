#include "lzh/lzh_writer.h"

#include <algorithm>
#include <map>

#include "lzh/lh5_encoder.h"
#include "platform/dos_files.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr char os_msdos = 'M';
constexpr char attribute_archive = 0x20;
constexpr std::uint64_t max_format_size = 0xFFFFFFFFu;

void put16(std::string& b, std::uint32_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void set16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Levels 0 and 1: the sum of the base header's bytes after the first two.
char header_checksum(std::string_view header) {
  unsigned sum = 0;
  for (std::size_t i = 2; i < header.size(); ++i) sum += static_cast<unsigned char>(header[i]);
  return static_cast<char>(sum & 0xFF);
}

}  // namespace

std::uint32_t dos_date_time(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) return (0u << 25) | (1u << 21) | (1u << 16);
  if (year > 2107) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  return static_cast<std::uint32_t>(year - 1980) << 25 | static_cast<std::uint32_t>(month) << 21 |
         static_cast<std::uint32_t>(day) << 16 | static_cast<std::uint32_t>(hour) << 11 |
         static_cast<std::uint32_t>(minute) << 5 | static_cast<std::uint32_t>(second / 2);
}

namespace {

// Where an archive is written: a string, or a file at its start. Bytes for
// the file gather in `pending` (those from `pending_at` on) and go out in
// blocks of out_block_bytes, so that a small archive is one write and a
// header patched while its member is still pending is patched in memory.
struct Output {
  std::string* bytes = nullptr;
  DosFile* file = nullptr;
  std::uint64_t size = 0;  // where the next bytes go
  std::string* error = nullptr;
  bool failed_file = false;  // a write (or a read of a file stored) failed
  std::string pending;
  std::uint64_t pending_at = 0;
};

constexpr std::size_t out_block_bytes = 256 * 1024;

bool file_failed(Output& o, const std::string& why) {
  if (o.error) *o.error = why;
  o.failed_file = true;
  return false;
}

// Writes what is pending to the file.
bool out_flush(Output& o) {
  if (!o.file || o.pending.empty()) return true;
  if (!write_file(*o.file, o.pending)) return file_failed(o, last_file_error());
  o.pending_at += o.pending.size();
  o.pending.clear();
  return true;
}

bool out_append(Output& o, std::string_view piece) {
  if (o.bytes) {
    o.bytes->append(piece);
  } else {
    o.pending.append(piece);
    if (o.pending.size() >= out_block_bytes && !out_flush(o)) return false;
  }
  o.size += piece.size();
  return true;
}

bool out_patch(Output& o, std::uint64_t at, std::string_view piece) {
  if (o.bytes) {
    o.bytes->replace(static_cast<std::size_t>(at), piece.size(), piece);
    return true;
  }
  if (at >= o.pending_at && at + piece.size() <= o.pending_at + o.pending.size()) {
    o.pending.replace(static_cast<std::size_t>(at - o.pending_at), piece.size(), piece);
    return true;
  }
  if (!out_flush(o)) return false;
  return write_file_at(*o.file, at, piece) || file_failed(o, last_file_error());
}

// The next bytes go at `at` again (what follows is overwritten).
bool out_rewind(Output& o, std::uint64_t at) {
  if (o.bytes) {
    o.bytes->resize(static_cast<std::size_t>(at));
  } else if (at >= o.pending_at) {
    o.pending.resize(static_cast<std::size_t>(at - o.pending_at));
  } else {
    o.pending.clear();
    if (!seek_file(*o.file, static_cast<std::int64_t>(at), SeekFrom::Start)) return file_failed(o, last_file_error());
    o.pending_at = at;
  }
  o.size = at;
  return true;
}

constexpr std::size_t read_block_bytes = 256 * 1024;

// The data of a file to store, read in blocks: its bytes in memory or the
// file at its source path.
struct DataReader {
  const LzhFileToStore* f = nullptr;
  std::optional<DosFile> file;
  std::size_t at = 0;
  bool ended = false;  // a read of the file came short: its end was seen
};

bool open_data(DataReader& r, const LzhFileToStore& f, Output& o) {
  r.f = &f;
  r.at = 0;
  r.ended = false;
  r.file.reset();
  if (f.source_path.empty()) return true;
  r.file = open_file(f.source_path, OpenMode::Read);
  return r.file.has_value() || file_failed(o, last_file_error());
}

bool read_data(DataReader& r, std::string& piece, Output& o) {
  if (!r.file) {
    std::size_t n = std::min(read_block_bytes, r.f->data.size() - r.at);
    piece.assign(r.f->data, r.at, n);
    r.at += n;
    return true;
  }
  if (r.ended) {
    piece.clear();
    return true;
  }
  if (!read_file(*r.file, read_block_bytes, piece)) return file_failed(o, last_file_error());
  r.ended = piece.size() < read_block_bytes;
  return true;
}

bool close_data(DataReader& r, Output& o) {
  if (!r.file) return true;
  bool closed = close_file(*r.file);
  r.file.reset();
  return closed || file_failed(o, last_file_error());
}

// The member's header at header level 0, 1 or 2; empty (and `error` set)
// when the name does not fit the level.
std::string member_header(const LzhFileToStore& file, int level, std::string_view method, std::uint64_t packed_size,
                          std::uint64_t original_size, std::uint16_t crc, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::string();
  };
  auto size32 = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
  const std::string& name = file.stored_name.empty() ? file.name : file.stored_name;
  const std::string& dir = file.stored_directory;
  const char os = file.os_id.value_or(os_msdos);
  std::string h;
  if (level == 0 || level == 1) {
    // The base header's size is one byte: 22 + name (+ 3 at level 1).
    std::size_t limit = level == 0 ? 255 - 22 : 255 - 25;
    if (name.size() > limit) return fail(file.name + ": name too long for an LZH header");
    if (dir.size() > 0xFFFF - 3) return fail(file.name + ": directory too long for an LZH header");
    // Level 1: a stored directory goes in an extended header after the
    // base header; the packed size counts it.
    std::string ext;
    if (level == 1 && !dir.empty()) {
      ext += '\x02';
      ext += dir;
      put16(ext, 0);
    }
    h += '\0';  // base header size
    h += '\0';  // checksum
    h += method;
    put32(h, size32(packed_size + ext.size()));
    put32(h, size32(original_size));
    put32(h, file.dos_time);
    h += attribute_archive;
    h += static_cast<char>(level);
    h += static_cast<char>(name.size());
    h += name;
    put16(h, crc);
    if (level == 1) {
      h += os;
      put16(h, static_cast<std::uint32_t>(ext.size()));
    }
    h[0] = static_cast<char>(h.size() - 2);
    h[1] = header_checksum(h);
    h += ext;
  } else if (level == 2) {
    if (name.size() + dir.size() > 0xFFFF - 40) return fail(file.name + ": name too long for an LZH header");
    h += std::string(2, '\0');  // total header size
    h += method;
    put32(h, size32(packed_size));
    put32(h, size32(original_size));
    put32(h, static_cast<std::uint32_t>(file.unix_time < 0 ? 0 : file.unix_time > 0xFFFFFFFFLL ? 0xFFFFFFFFu
                                                                              : static_cast<std::uint32_t>(file.unix_time)));
    h += attribute_archive;
    h += static_cast<char>(2);
    put16(h, crc);
    h += os;
    put16(h, 5);  // the header CRC extension
    std::size_t crc_at = h.size() + 1;
    h += '\x00';
    put16(h, 0);
    put16(h, static_cast<std::uint32_t>(3 + name.size()));
    h += '\x01';
    h += name;
    if (!dir.empty()) {
      put16(h, static_cast<std::uint32_t>(3 + dir.size()));
      h += '\x02';
      h += dir;
    }
    put16(h, 0);
    // A header size whose low byte is 0 would read as the end mark.
    if ((h.size() & 0xFF) == 0) h += '\0';
    set16(h, 0, static_cast<std::uint32_t>(h.size()));
    set16(h, crc_at, lzh_crc16(h));
  } else {
    return fail("header level " + std::to_string(level) + " is not written");
  }
  return h;
}

// Writes the member: its header with the sizes and CRC left open, the data
// packed as it is read, then the header again with them. Once the packed
// data reaches the original size, packing stops and the data is stored as
// it is (-lh0-) over what was written: memory holds a block of the input and
// the encoder's state whatever the file's size.
bool write_member(Output& o, const LzhFileToStore& file, int level) {
  auto refuse = [&](const std::string& why) {
    if (o.error) *o.error = why;
    return false;
  };
  if (file.name.empty()) return refuse("a member needs a name");
  // A file's size as its open found it.
  DataReader reader;
  if (!open_data(reader, file, o)) return false;
  std::uint64_t size = reader.file ? reader.file->size : file.data.size();
  // Only read: nothing is lost if the close fails.
  auto drop_data = [&] {
    if (reader.file) close_file(*reader.file);
    reader.file.reset();
    return false;
  };
  if (size > max_format_size) {
    drop_data();
    return refuse(file.name + ": too large for an LZH archive (4 GB at most)");
  }
  std::string header = member_header(file, level, "-lh5-", 0, size, 0, o.error);
  if (header.empty()) return drop_data();
  std::uint64_t header_at = o.size;
  if (!out_append(o, header)) return drop_data();
  std::uint64_t data_at = o.size;

  std::uint64_t read = 0;
  std::uint16_t crc = 0;
  auto input = [&](std::string& piece) {
    if (!read_data(reader, piece, o)) return false;
    read += piece.size();
    crc = lzh_crc16(piece, crc);
    return true;
  };
  std::uint64_t packed = 0;
  bool not_smaller = false;
  auto output = [&](std::string_view bytes) {
    if (packed + bytes.size() >= size) {
      not_smaller = true;
      return false;
    }
    packed += bytes.size();
    return out_append(o, bytes);
  };
  bool encoded = encode_lh5_stream(input, output);
  if (!close_data(reader, o)) return false;
  if (!encoded && !not_smaller) return false;
  std::string_view method = "-lh5-";
  auto changed = [&] { return file_failed(o, file.source_path + ": changed while it was stored"); };
  if (not_smaller || packed >= size) {
    method = "-lh0-";
    if (!out_rewind(o, data_at) || !open_data(reader, file, o)) return false;
    std::string piece;
    read = 0;
    crc = 0;
    bool ok = true;
    while ((ok = read_data(reader, piece, o)) && !piece.empty()) {
      read += piece.size();
      crc = lzh_crc16(piece, crc);
      if (read > size) break;
      if (!(ok = out_append(o, piece))) break;
    }
    if (!close_data(reader, o) || !ok) return false;
    packed = read;
  }
  if (read != size) return changed();
  std::string done = member_header(file, level, method, packed, size, crc, o.error);
  return out_patch(o, header_at, done);
}

// Where the old archive's bytes come from: memory or an open archive file.
struct OldArchive {
  std::string_view bytes;
  LzhArchiveFile* file = nullptr;
  std::uint64_t size = 0;
};

bool copy_old(Output& o, OldArchive& old, std::uint64_t offset, std::uint64_t count) {
  if (!old.file) return out_append(o, old.bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
  auto to_out = [&](std::string_view piece) { return out_append(o, piece); };
  std::string error;
  if (copy_lzh_archive_bytes(*old.file, offset, count, to_out, &error)) return true;
  return o.failed_file || file_failed(o, error);
}

std::string folded_name(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = ascii_upper(c);
  return folded;
}

bool write_archive(Output& o, OldArchive& old, const LzhArchive& listed, const std::vector<LzhFileToStore>& files) {
  auto refuse = [&](const std::string& why) {
    if (o.error) *o.error = why;
    return false;
  };
  // Which member each file replaces, if any (names compared as
  // equals_ascii_nocase does).
  const std::size_t none = files.size();
  std::map<std::string, std::size_t> file_by_name;
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (!file_by_name.emplace(folded_name(files[f].name), f).second) return refuse(files[f].name + ": named twice");
  }
  std::vector<std::size_t> file_of_member(listed.members.size(), none);
  std::vector<bool> replacing(files.size(), false);
  for (std::size_t m = 0; m < listed.members.size(); ++m) {
    const LzhMember& member = listed.members[m];
    if (member.is_directory) continue;
    auto it = file_by_name.find(folded_name(member.name));
    if (it == file_by_name.end()) continue;
    if (replacing[it->second]) {
      return refuse("the archive holds more than one member named " + files[it->second].name +
                    "; which one to replace is not clear");
    }
    replacing[it->second] = true;
    file_of_member[m] = it->second;
  }
  for (std::size_t m = 0; m < listed.members.size(); ++m) {
    const LzhMember& member = listed.members[m];
    std::size_t f = file_of_member[m];
    if (f == none) {
      if (!copy_old(o, old, member.header_offset, member.header_size + member.packed_size)) return false;
      continue;
    }
    LzhFileToStore same = files[f];
    same.stored_name = member.stored_name.empty() ? member.name : member.stored_name;
    same.stored_directory = member.stored_directory;
    same.os_id = member.os_id == 'm' ? os_msdos : member.os_id;
    if (!write_member(o, same, member.header_level > 2 ? 2 : member.header_level)) return false;
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (replacing[f]) continue;
    if (!write_member(o, files[f], new_member_header_level)) return false;
  }
  if (listed.members.empty() || listed.end_offset >= old.size) return out_append(o, std::string_view("\0", 1));
  return copy_old(o, old, listed.end_offset, old.size - listed.end_offset);
}

}  // namespace

std::optional<std::string> lzh_member_bytes(const LzhFileToStore& file, int level, std::string* error) {
  std::string bytes;
  Output o;
  o.bytes = &bytes;
  o.error = error;
  if (!write_member(o, file, level)) return std::nullopt;
  return bytes;
}

std::optional<std::string> updated_lzh_archive(std::string_view old, const LzhArchive& listed,
                                               const std::vector<LzhFileToStore>& files, std::string* error) {
  std::string bytes;
  Output o;
  o.bytes = &bytes;
  o.error = error;
  OldArchive source{old, nullptr, old.size()};
  if (!write_archive(o, source, listed, files)) return std::nullopt;
  return bytes;
}

LzhWrite write_updated_lzh_archive(DosFile& out, LzhArchiveFile* old, const std::vector<LzhFileToStore>& files,
                                   std::string* error, std::uint64_t* size) {
  Output o;
  o.file = &out;
  o.error = error;
  LzhArchive no_members;
  OldArchive source;
  if (old) {
    source.file = old;
    source.size = old->size;
  }
  if (write_archive(o, source, old ? old->listed : no_members, files) && out_flush(o)) {
    if (size) *size = o.size;
    return LzhWrite::Ok;
  }
  return o.failed_file ? LzhWrite::FileError : LzhWrite::Refused;
}

}  // namespace veldmor
