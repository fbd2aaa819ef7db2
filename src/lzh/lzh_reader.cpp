#include "lzh/lzh_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include <lhasa.h>

#include "lzh/lzh_crc.h"
#include "lzh/lzh_header.h"
#include "platform/dos_files.h"
#include "text/escaped_text.h"
#include "text/little_endian.h"
#include "text/sjis.h"

namespace veldmor {

namespace {


constexpr std::size_t read_chunk_bytes = 65536;

std::uint32_t get16(std::string_view b, std::size_t at) { return read_le16(b, at); }
std::uint32_t get32(std::string_view b, std::size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

// Where an archive's bytes are read from: held in memory, or a file read
// through its buffer of read_chunk_bytes.
struct Source {
  std::string_view bytes;     // when `archive` is null
  LzhArchiveFile* archive = nullptr;
  std::uint64_t size = 0;     // the archive's size
  std::uint64_t pos = 0;      // where the next read starts
  bool failed = false;        // a read of the file failed
  std::string error;
};

Source memory_source(std::string_view bytes) {
  Source s;
  s.bytes = bytes;
  s.size = bytes.size();
  return s;
}

// Up to `n` bytes at s.pos, fewer only at the end (or on a read error).
std::size_t source_read(Source& s, char* out, std::size_t n) {
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, s.size - std::min(s.pos, s.size)));
  if (s.archive == nullptr) {
    if (n > 0) std::memcpy(out, s.bytes.data() + s.pos, n);
    s.pos += n;
    return n;
  }
  LzhArchiveFile& a = *s.archive;
  std::size_t done = 0;
  while (done < n && !s.failed) {
    if (s.pos < a.buffer_at || s.pos >= a.buffer_at + a.buffer.size()) {
      // No more than the archive's size is asked for, so that the last
      // chunk comes in one read, without another that finds the end.
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(read_chunk_bytes, s.size - s.pos));
      bool placed = s.pos == a.file_at || seek_file(a.file, static_cast<std::int64_t>(s.pos), SeekFrom::Start);
      if (!placed || !read_file(a.file, want, a.buffer)) {
        a.buffer.clear();
        a.file_at = ~std::uint64_t{0};  // not known after a failure
        s.failed = true;
        s.error = last_file_error();
        break;
      }
      a.buffer_at = s.pos;
      a.file_at = s.pos + a.buffer.size();
      if (a.buffer.empty()) break;
    }
    std::size_t at = static_cast<std::size_t>(s.pos - a.buffer_at);
    std::size_t take = std::min(n - done, a.buffer.size() - at);
    std::memcpy(out + done, a.buffer.data() + at, take);
    done += take;
    s.pos += take;
  }
  return done;
}

// Splits a stored name into directory and bare name. Separators are '\' and
// '/' (outside a double-byte character) and 0xFF; the directory comes back
// '/'-separated without a trailing '/'.
void split_stored_name(std::string_view stored, std::string& directory, std::string& name) {
  std::size_t last_sep = std::string_view::npos;
  for (std::size_t i = 0; i < stored.size();) {
    unsigned char b = static_cast<unsigned char>(stored[i]);
    if (b == 0xFF || b == '\\' || b == '/') {
      last_sep = i;
      ++i;
    } else {
      i += (is_sjis_lead_byte(b) && i + 1 < stored.size()) ? 2 : 1;
    }
  }
  if (last_sep == std::string_view::npos) {
    name = std::string(stored);
    return;
  }
  name = std::string(stored.substr(last_sep + 1));
  std::string_view head = stored.substr(0, last_sep);
  std::string joined;
  for (std::size_t i = 0; i < head.size();) {
    unsigned char b = static_cast<unsigned char>(head[i]);
    if (b == 0xFF || b == '\\' || b == '/') {
      joined += '/';
      ++i;
    } else if (is_sjis_lead_byte(b) && i + 1 < head.size()) {
      joined.append(head.substr(i, 2));
      i += 2;
    } else {
      joined += head[i];
      ++i;
    }
  }
  if (!directory.empty() && !joined.empty()) directory += '/';
  directory += joined;
}

// A stored directory (extended header 0x02): 0xFF separates its parts.
std::string stored_directory(std::string_view data) {
  std::string dir;
  std::string name;
  split_stored_name(std::string(data) + '\xFF', dir, name);
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir;
}

// A name field's bytes: an Amiga archiver stores the file's comment after
// a NUL, and the name is what comes before it.
std::string_view name_before_comment(std::string_view field, LzhMember& m) {
  std::size_t nul = field.find('\0');
  if (nul == std::string_view::npos) return field;
  m.comment = std::string(field.substr(nul + 1));
  return field.substr(0, nul);
}

// Name, directory and times from the header's own bytes, which are what an
// update must compare.
void read_raw_fields(std::string_view raw, int level, LzhMember& m) {
  if (level == 0 || level == 1) {
    if (raw.size() < 22) return;
    std::size_t n = static_cast<unsigned char>(raw[21]);
    if (22 + n > raw.size()) return;
    m.dos_time = get32(raw, 15);
    m.stored_name = std::string(raw.substr(22, n));
    split_stored_name(name_before_comment(raw.substr(22, n), m), m.directory, m.name);
    if (level == 0) return;
  } else if (level == 2 || level == 3) {
    if (raw.size() < (level == 2 ? 26u : 32u)) return;
    m.unix_time = get32(raw, 15);
  } else {
    return;
  }
  // Extended headers: each ends with the size of the next one, in two bytes
  // (four at level 3).
  std::size_t size_bytes = level == 3 ? 4 : 2;
  std::size_t base = level == 1 ? 22 + static_cast<std::size_t>(static_cast<unsigned char>(raw[21])) + 5
                                : level == 2 ? 26 : 32;
  if (base > raw.size()) return;
  std::size_t pos = base;
  std::string ext_name;
  std::string ext_dir;
  bool has_name = false;
  bool has_dir = false;
  while (pos >= size_bytes && pos <= raw.size()) {
    std::size_t size = size_bytes == 4 ? get32(raw, pos - 4) : get16(raw, pos - 2);
    if (size == 0) break;
    if (size < 1 + size_bytes || size > raw.size() - pos) break;
    unsigned char type = static_cast<unsigned char>(raw[pos]);
    std::string_view data = raw.substr(pos + 1, size - 1 - size_bytes);
    if (type == 0x01) {
      ext_name = std::string(data);
      has_name = true;
    } else if (type == 0x02) {
      ext_dir = std::string(data);
      has_dir = true;
    } else if (type == 0x54 && level == 1 && data.size() >= 4) {
      m.unix_time = get32(data, 0);
    }
    pos += size;
  }
  if (has_dir) {
    m.directory = stored_directory(ext_dir);
    m.stored_directory = ext_dir;
  } else if (level >= 2) {
    m.directory.clear();
  }
  if (has_name) {
    m.name.clear();
    m.comment.clear();
    m.stored_name = ext_name;
    split_stored_name(name_before_comment(ext_name, m), m.directory, m.name);
  } else if (level >= 2) {
    m.name.clear();
  }
}

// A directory stored as "DIR/" (a directory entry, or an empty member of
// that name) is named after its last part, in the directory above.
void name_directory_entry(LzhMember& m) {
  if (!m.name.empty() || m.directory.empty()) return;
  if (!m.is_directory && (m.original_size != 0 || m.packed_size != 0)) return;
  m.is_directory = true;
  std::size_t slash = m.directory.rfind('/');
  m.name = slash == std::string::npos ? m.directory : m.directory.substr(slash + 1);
  m.directory = slash == std::string::npos ? std::string() : m.directory.substr(0, slash);
}

bool is_directory_method(std::string_view method) { return method == "-lhd-"; }

// The packed data of one member: at most `left` more bytes of the source.
struct PackedInput {
  Source* source;
  std::uint64_t left;
};

size_t decoder_input(void* buf, size_t buf_len, void* user_data) {
  auto* in = static_cast<PackedInput*>(user_data);
  std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf_len, in->left));
  std::size_t got = source_read(*in->source, static_cast<char*>(buf), n);
  in->left -= got;
  return got;
}

bool ends_exactly(std::string_view method) {
  for (std::string_view m : {"-lh0-", "-lz4-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lhx-"}) {
    if (method == m) return true;
  }
  return false;
}

// Decodes one member as a stream, handing the data to `sink` piece by
// piece and checking its size and CRC as it passes. Memory is the
// decoder's window and one chunk, whatever the header declares: the data
// ends where the header says, and a member whose data ends before, or goes
// on decoding after it with packed bytes left over, is damaged.
LzhDecode decode_member(Source& source, const LzhMember& m, const LzhSink& sink, std::string* error) {
  auto damaged = [&](const std::string& why) {
    if (error) *error = "member " + lzh_member_path(m) + ": " + why;
    return LzhDecode::Damaged;
  };
  if (m.is_directory) return LzhDecode::Ok;
  std::uint64_t data_at = m.header_offset + m.header_size;
  if (data_at > source.size || m.packed_size > source.size - data_at) return damaged("its data is cut short");
  if (m.original_size >= SIZE_MAX) return damaged("its size is too large");
  std::string method = m.method;
  LHADecoderType* type = lha_decoder_for_name(method.data());
  if (type == nullptr) return damaged("method " + m.method + " is not supported");
  source.pos = data_at;
  PackedInput input{&source, m.packed_size};
  // One byte more than declared is asked for, to see whether the data goes on.
  LHADecoder* decoder = lha_decoder_new(type, decoder_input, &input, static_cast<size_t>(m.original_size) + 1);
  if (decoder == nullptr) return damaged("the decoder could not be started");
  std::string chunk(read_chunk_bytes, '\0');
  std::uint64_t total = 0;
  LzhDecode result = LzhDecode::Ok;
  while (total < m.original_size) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(read_chunk_bytes, m.original_size - total));
    std::size_t got = lha_decoder_read(decoder, reinterpret_cast<uint8_t*>(chunk.data()), want);
    if (got == 0) break;
    std::string_view piece(chunk.data(), got);
    total += got;
    if (sink && !sink(piece)) {
      result = LzhDecode::Stopped;
      break;
    }
  }
  std::uint16_t crc = lha_decoder_get_crc(decoder);  // of the bytes handed out
  // More data after the declared size: the header declares less than the
  // member holds. Stored data and the block-coded methods (whose blocks
  // count their codes) end exactly; the others may make a byte of the
  // padding bits in the last byte, so for them only data decoded from
  // packed bytes that were never needed counts.
  bool runs_past = false;
  if (result == LzhDecode::Ok && total == m.original_size && (ends_exactly(m.method) || input.left > 0)) {
    std::uint8_t extra = 0;
    runs_past = lha_decoder_read(decoder, &extra, 1) == 1;
  }
  lha_decoder_free(decoder);
  if (result != LzhDecode::Ok) return result;
  if (source.failed) {
    if (error) *error = source.error;
    return LzhDecode::Unreadable;
  }
  if (total != m.original_size) {
    return damaged("its data ends after " + std::to_string(total) + " of the " + std::to_string(m.original_size) +
                   " bytes its header declares");
  }
  if (runs_past) return damaged("its data goes on past the " + std::to_string(m.original_size) + " bytes its header declares");
  if (crc != m.crc) return damaged("CRC error");
  return LzhDecode::Ok;
}

}  // namespace

bool looks_like_lzh(std::string_view b) {
  if (b.size() < 22) return false;
  if (b[2] != '-' || b[6] != '-') return false;
  if (!((b[3] == 'l' && (b[4] == 'h' || b[4] == 'z')) || (b[3] == 'p' && b[4] == 'm'))) return false;
  unsigned char level = static_cast<unsigned char>(b[20]);
  return level <= 3;
}


namespace {

// A directory entry ("-lhd-") at level 0 or 1 at `at`, which the header
// reader does not take when its name has no '/' at the end (as Unix and OS-9
// archivers wrote them): the base header's checksum must hold, and a level
// 1 header's extended headers must follow it whole.
std::optional<LzhMember> plain_directory_entry(Source& source, std::uint64_t at) {
  std::string raw(2 + 255, '\0');
  source.pos = at;
  raw.resize(source_read(source, raw.data(), raw.size()));
  if (raw.size() < 24) return std::nullopt;
  std::size_t base = 2 + static_cast<unsigned char>(raw[0]);
  int level = raw[20];
  if (base > raw.size() || raw.substr(2, 5) != "-lhd-" || (level != 0 && level != 1)) return std::nullopt;
  std::size_t name_size = static_cast<unsigned char>(raw[21]);
  if (22 + name_size + (level == 0 ? 2 : 5) > base) return std::nullopt;
  unsigned sum = 0;
  for (std::size_t i = 2; i < base; ++i) sum += static_cast<unsigned char>(raw[i]);
  if ((sum & 0xFF) != static_cast<unsigned char>(raw[1])) return std::nullopt;
  raw.resize(base);
  std::uint64_t packed = get32(raw, 7);
  if (level == 1) {
    // Each extended header ends with the size of the next one.
    for (std::size_t next = get16(raw, base - 2); next != 0; next = get16(raw, raw.size() - 2)) {
      if (next < 3 || next > packed) return std::nullopt;
      packed -= next;
      std::size_t had = raw.size();
      raw.resize(had + next);
      if (source_read(source, raw.data() + had, next) != next) return std::nullopt;
    }
  }
  LzhMember m;
  m.method = "-lhd-";
  m.is_directory = true;
  m.header_level = level;
  m.packed_size = packed;
  m.original_size = get32(raw, 11);
  m.crc = static_cast<std::uint16_t>(get16(raw, 22 + name_size));
  if (base > 24 + name_size) m.os_id = raw[24 + name_size];  // level 0: an extended area's OS byte
  m.header_offset = at;
  m.header_size = raw.size();
  read_raw_fields(raw, level, m);
  if (m.name.empty() && m.directory.empty()) return std::nullopt;
  name_directory_entry(m);
  return m;
}

LzhArchive list_source(Source& source) {
  LzhArchive archive;
  char first[32];
  std::size_t got = source_read(source, first, sizeof first);
  source.pos = 0;
  if (source.failed) {
    archive.error = source.error;
    return archive;
  }
  if (!looks_like_lzh(std::string_view(first, got))) {
    archive.error = "not an LZH archive (it does not begin with a member header)";
    return archive;
  }
  std::uint64_t expected = 0;  // where the next header must start
  bool ok = true;
  // Headers are read from `expected` on, one after another (a header that
  // is no header ends the run); where they stop, the archive ends, or a
  // directory entry that the header reader does not take is passed over
  // and the run begins again after it. At the start of a run the first
  // header is looked for as the decoding library looks for it (past a
  // self-extracting program): one found anywhere else than at `expected`
  // makes the archive damaged.
  auto append = [&source](std::size_t count, std::string& raw) {
    std::size_t had = raw.size();
    raw.resize(had + count);
    std::size_t got = source_read(source, raw.data() + had, count);
    raw.resize(had + got);
    return got == count;
  };
  while (ok) {
    source.pos = expected;
    auto found = find_first_lzh_header([&source](char* out, std::size_t count) {
      return source_read(source, out, count);
    });
    if (source.failed) {
      archive.error = source.error;
      return archive;
    }
    for (bool first = true;; first = false) {
      std::optional<LzhHeader> h;
      if (!first || found) {
        source.pos = first ? expected + *found : expected;
        h = read_lzh_header(append);
      }
      if (source.failed) {
        archive.error = source.error;
        return archive;
      }
      if (!h) break;
      if (first && *found != 0) {
        archive.error = "damaged: the member at offset " + std::to_string(expected) + " is unreadable";
        ok = false;
        break;
      }
      LzhMember m;
      m.method = h->method;
      m.header_level = h->level;
      m.packed_size = h->packed_size;
      m.original_size = h->original_size;
      m.crc = h->crc;
      // The OS byte as the header holds it (level 0: the first byte of an
      // extended area after the CRC, where there is one).
      std::size_t os_at = m.header_level >= 2 ? 23 : 24 + static_cast<unsigned char>(h->raw[21]);
      if (os_at < h->raw.size()) m.os_id = h->raw[os_at];
      m.is_directory = is_directory_method(m.method);
      m.header_offset = expected;
      m.header_size = h->raw.size();
      read_raw_fields(h->raw, m.header_level, m);
      name_directory_entry(m);
      std::uint64_t data_at = m.header_offset + m.header_size;
      if (m.packed_size > source.size - data_at) {
        archive.error = "damaged: the data of member " + lzh_member_path(m) + " is cut short";
        archive.members.push_back(std::move(m));
        ok = false;
        break;
      }
      expected = data_at + m.packed_size;
      archive.members.push_back(std::move(m));
    }
    if (!ok) break;
    // The end mark, or the end of the archive right after a member's data
    // (a cut inside a member shows as its header or data cut short), or a
    // directory entry that the header reader does not take.
    if (expected == source.size) {
      archive.end_offset = expected;
      break;
    }
    char mark = 1;
    source.pos = expected;
    bool have_mark = source_read(source, &mark, 1) == 1 && mark == '\0';
    if (source.failed) {
      archive.error = source.error;
      return archive;
    }
    if (have_mark) {
      archive.end_offset = expected;
      archive.has_end_mark = true;
      break;
    }
    auto entry = plain_directory_entry(source, expected);
    if (source.failed) {
      archive.error = source.error;
      return archive;
    }
    if (!entry || entry->packed_size > source.size - (expected + entry->header_size)) {
      archive.error = "damaged: the member at offset " + std::to_string(expected) + " is unreadable";
      ok = false;
      break;
    }
    expected += entry->header_size + entry->packed_size;
    archive.members.push_back(std::move(*entry));
  }
  archive.ok = ok;
  return archive;
}

Source file_source(LzhArchiveFile& archive) {
  Source s;
  s.archive = &archive;
  s.size = archive.size;
  return s;
}

}  // namespace

LzhArchive list_lzh_archive(std::string_view bytes) {
  Source source = memory_source(bytes);
  return list_source(source);
}

namespace {

// Lists the archive in `archive.file` up to `archive.size`, reading from
// `at` (where the file stands; unknown: ~0).
std::optional<LzhArchiveFile> listed_file(LzhArchiveFile archive, std::uint64_t at, std::string* error) {
  archive.file_at = at;
  Source source = file_source(archive);
  archive.listed = list_source(source);
  if (source.failed) {
    if (error) *error = source.error;
    close_file(archive.file);
    return std::nullopt;
  }
  return archive;
}

}  // namespace

std::optional<LzhArchiveFile> open_lzh_archive(std::string_view path, std::string* error) {
  auto file = open_file(path, OpenMode::Read);
  if (!file) {
    if (error) *error = last_file_error();
    return std::nullopt;
  }
  LzhArchiveFile archive;
  archive.file = std::move(*file);
  // A file that grows while it is read is read to the size it had when it
  // was opened.
  archive.size = archive.file.size;
  return listed_file(std::move(archive), 0, error);
}

std::optional<LzhArchiveFile> list_open_lzh_archive(DosFile&& file, std::uint64_t size, std::string* error) {
  LzhArchiveFile archive;
  archive.file = std::move(file);
  archive.size = size;
  return listed_file(std::move(archive), ~std::uint64_t{0}, error);
}

bool close_lzh_archive(LzhArchiveFile& archive) { return close_file(archive.file); }

LzhDecode decode_lzh_member(LzhArchiveFile& archive, const LzhMember& member, const LzhSink& sink,
                            std::string* error) {
  Source source = file_source(archive);
  return decode_member(source, member, sink, error);
}

LzhDecode decode_lzh_member(std::string_view bytes, const LzhMember& member, const LzhSink& sink,
                            std::string* error) {
  Source source = memory_source(bytes);
  return decode_member(source, member, sink, error);
}

namespace {

std::uint32_t big_endian(std::string_view b, std::size_t at, std::size_t bytes) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The CRC of a MacBinary II header (CCITT polynomial 0x1021, start 0).
std::uint16_t macbinary_crc(std::string_view bytes) {
  unsigned crc = 0;
  for (unsigned char c : bytes) {
    crc ^= static_cast<unsigned>(c) << 8;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
  }
  return static_cast<std::uint16_t>(crc);
}

struct ByteRange {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

// Where the data fork lies in a member of `total` bytes that begins with
// the 128-byte `header`, when that is a MacBinary header: its fixed zero
// bytes, a name of 1 to 63 bytes, forks that fill the member as MacBinary
// lays them out (each padded to 128 bytes, the last one perhaps not), and
// its CRC where a MacBinary II header records one.
std::optional<ByteRange> macbinary_data_fork(std::string_view header, std::uint64_t total) {
  if (header.size() != 128 || header[0] != 0 || header[74] != 0 || header[82] != 0) return std::nullopt;
  unsigned name_size = static_cast<unsigned char>(header[1]);
  if (name_size < 1 || name_size > 63) return std::nullopt;
  auto padded = [](std::uint64_t n) { return (n + 127) / 128 * 128; };
  std::uint64_t data = big_endian(header, 83, 4);
  std::uint64_t resource = big_endian(header, 87, 4);
  std::uint64_t secondary = big_endian(header, 120, 2);
  std::uint64_t at = 128 + padded(secondary);
  std::uint64_t least = resource == 0 ? at + data : at + padded(data) + resource;
  std::uint64_t most = at + padded(data) + padded(resource);
  if (total < least || total > most) return std::nullopt;
  std::uint16_t recorded = static_cast<std::uint16_t>(big_endian(header, 124, 2));
  if (static_cast<unsigned char>(header[122]) >= 129 && recorded != 0 &&
      recorded != macbinary_crc(header.substr(0, 124))) {
    return std::nullopt;
  }
  return ByteRange{at, at + data};
}

}  // namespace

LzhSink lzh_file_data_sink(const LzhMember& member, LzhSink sink) {
  if (member.os_id != 'm' || member.is_directory || member.original_size < 128) return sink;
  struct State {
    std::string header;  // the first 128 bytes, until they are looked at
    bool decided = false;
    ByteRange kept{0, UINT64_MAX};  // the bytes of the data that go to the sink
    std::uint64_t at = 0;           // where the next piece starts in the data
  };
  auto state = std::make_shared<State>();
  std::uint64_t total = member.original_size;
  return [state, sink = std::move(sink), total](std::string_view piece) {
    State& s = *state;
    if (!s.decided) {
      std::size_t take = std::min(piece.size(), 128 - s.header.size());
      s.header.append(piece.substr(0, take));
      piece.remove_prefix(take);
      if (s.header.size() < 128) return true;
      s.decided = true;
      s.at = 128;
      if (auto fork = macbinary_data_fork(s.header, total)) {
        s.kept = *fork;
      } else if (!sink(s.header)) {
        return false;
      }
    }
    std::uint64_t start = s.at;
    s.at += piece.size();
    std::uint64_t from = std::max(start, s.kept.from);
    std::uint64_t to = std::min(s.at, s.kept.to);
    if (from >= to) return true;
    return sink(piece.substr(static_cast<std::size_t>(from - start), static_cast<std::size_t>(to - from)));
  };
}

bool copy_lzh_archive_bytes(LzhArchiveFile& archive, std::uint64_t offset, std::uint64_t count,
                            const LzhSink& sink, std::string* error) {
  Source source = file_source(archive);
  source.pos = offset;
  std::string chunk(read_chunk_bytes, '\0');
  while (count > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, read_chunk_bytes));
    std::size_t got = source_read(source, chunk.data(), want);
    if (got == 0) {
      if (error) *error = source.failed ? source.error : archive.file.name + ": the archive ended early";
      return false;
    }
    if (!sink(std::string_view(chunk.data(), got))) return false;
    count -= got;
  }
  return true;
}

std::optional<std::string> read_archive_file(std::string_view path, std::string* error) {
  auto file = open_file(path, OpenMode::Read);
  if (!file) {
    if (error) *error = last_file_error();
    return std::nullopt;
  }
  std::string bytes;
  std::string chunk;
  while (true) {
    if (!read_file(*file, read_chunk_bytes, chunk)) {
      if (error) *error = last_file_error();
      close_file(*file);
      return std::nullopt;
    }
    bytes += chunk;
    if (chunk.size() < read_chunk_bytes) break;
  }
  if (!close_file(*file)) {
    if (error) *error = last_file_error();
    return std::nullopt;
  }
  return bytes;
}

LzhArchive check_lzh_bytes(std::string_view bytes) {
  LzhArchive archive = list_lzh_archive(bytes);
  if (!archive.ok) return archive;
  for (const LzhMember& m : archive.members) {
    if (decode_lzh_member(bytes, m, nullptr, &archive.error) != LzhDecode::Ok) {
      archive.ok = false;
      break;
    }
  }
  return archive;
}

LzhArchive check_lzh_archive(std::string_view path) {
  std::string error;
  auto opened = open_lzh_archive(path, &error);
  if (!opened) {
    LzhArchive archive;
    archive.error = error;
    return archive;
  }
  LzhArchive archive = std::move(opened->listed);
  for (const LzhMember& m : archive.members) {
    if (!archive.ok) break;
    LzhDecode decoded = decode_lzh_member(*opened, m, nullptr, &error);
    if (decoded == LzhDecode::Unreadable) {
      archive.ok = false;
      archive.error = error;
      close_lzh_archive(*opened);
      return archive;
    }
    if (decoded != LzhDecode::Ok) {
      archive.ok = false;
      archive.error = error;
    }
  }
  close_lzh_archive(*opened);
  if (!archive.ok) archive.error = std::string(path) + ": " + archive.error;
  return archive;
}

std::optional<std::string> extract_lzh_member(std::string_view bytes, const LzhMember& member,
                                              std::string* error, std::uint64_t max_bytes) {
  if (member.original_size > max_bytes) {
    if (error) {
      *error = "member " + lzh_member_path(member) + ": its header declares " + std::to_string(member.original_size) +
               " bytes, more than the " + std::to_string(max_bytes) + " read into memory";
    }
    return std::nullopt;
  }
  std::string data;
  auto keep = [&](std::string_view piece) {
    data.append(piece);
    return true;
  };
  if (decode_lzh_member(bytes, member, keep, error) != LzhDecode::Ok) return std::nullopt;
  return data;
}

std::optional<std::string> extract_lzh_member(std::string_view bytes, std::size_t index, std::string* error,
                                              std::uint64_t max_bytes) {
  LzhArchive archive = list_lzh_archive(bytes);
  if (index >= archive.members.size()) {
    if (error) *error = archive.ok ? "no member " + std::to_string(index) : archive.error;
    return std::nullopt;
  }
  return extract_lzh_member(bytes, archive.members[index], error, max_bytes);
}

std::string lzh_member_path(const LzhMember& member) {
  if (member.directory.empty()) return escape_listing_field(member.name);
  return escape_listing_field(member.directory + "/" + member.name);
}

}  // namespace veldmor
