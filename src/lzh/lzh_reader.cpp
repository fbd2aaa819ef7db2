#include "lzh/lzh_reader.h"

#include <array>
#include <algorithm>
#include <climits>
#include <cstring>

#include <lhasa.h>

#include "platform/dos_files.h"
#include "text/escaped_text.h"
#include "text/little_endian.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr std::array<std::uint16_t, 256> make_crc_table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    table[i] = static_cast<std::uint16_t>(c);
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> crc_table = make_crc_table();

constexpr std::size_t read_chunk_bytes = 65536;

std::uint32_t get16(std::string_view b, std::size_t at) { return read_le16(b, at); }
std::uint32_t get32(std::string_view b, std::size_t at) { return get16(b, at) | get16(b, at + 2) << 16; }

// The archive's bytes as an lhasa input stream.
struct MemoryStream {
  std::string_view bytes;
  std::size_t pos = 0;
};

int stream_read(void* handle, void* buf, size_t buf_len) {
  auto* s = static_cast<MemoryStream*>(handle);
  std::size_t n = std::min({buf_len, s->bytes.size() - s->pos, static_cast<std::size_t>(INT_MAX)});
  if (n > 0) std::memcpy(buf, s->bytes.data() + s->pos, n);
  s->pos += n;
  return static_cast<int>(n);
}

int stream_skip(void* handle, size_t bytes) {
  auto* s = static_cast<MemoryStream*>(handle);
  if (bytes > s->bytes.size() - s->pos) return 0;
  s->pos += bytes;
  return 1;
}

void stream_close(void*) {}

const LHAInputStreamType memory_stream_type = {stream_read, stream_skip, stream_close};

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

// Name, directory and times from the header's own bytes: lhasa changes the
// case of some names, and the bytes are what an update must compare.
void read_raw_fields(std::string_view raw, int level, LzhMember& m) {
  if (level == 0 || level == 1) {
    if (raw.size() < 22) return;
    std::size_t n = static_cast<unsigned char>(raw[21]);
    if (22 + n > raw.size()) return;
    m.dos_time = get32(raw, 15);
    split_stored_name(raw.substr(22, n), m.directory, m.name);
    if (level == 0) return;
  } else if (level == 2) {
    if (raw.size() < 26) return;
    m.unix_time = get32(raw, 15);
  } else {
    return;
  }
  // Extended headers: each ends with the size of the next one.
  std::size_t base = level == 1 ? 22 + static_cast<std::size_t>(static_cast<unsigned char>(raw[21])) + 5 : 26;
  if (base > raw.size()) return;
  std::size_t pos = base;
  std::string ext_name;
  std::string ext_dir;
  bool has_name = false;
  bool has_dir = false;
  while (pos >= 2 && pos <= raw.size()) {
    std::size_t size = get16(raw, pos - 2);
    if (size == 0) break;
    if (size < 3 || pos + size > raw.size()) break;
    unsigned char type = static_cast<unsigned char>(raw[pos]);
    std::string_view data = raw.substr(pos + 1, size - 3);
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
  } else if (level == 2) {
    m.directory.clear();
  }
  if (has_name) {
    m.name.clear();
    split_stored_name(ext_name, m.directory, m.name);
  } else if (level == 2) {
    m.name.clear();
  }
}

bool is_directory_method(std::string_view method) { return method == "-lhd-"; }

size_t decoder_input(void* buf, size_t buf_len, void* user_data) {
  auto* s = static_cast<MemoryStream*>(user_data);
  std::size_t n = std::min(buf_len, s->bytes.size() - s->pos);
  if (n > 0) std::memcpy(buf, s->bytes.data() + s->pos, n);
  s->pos += n;
  return n;
}

// Decodes one member, checking its size and CRC. The data goes to `out`
// when that is given.
bool decode_member(std::string_view bytes, const LzhMember& m, std::string* out, std::string* error) {
  auto set_error = [&](const std::string& why) {
    if (error) *error = "member " + lzh_member_path(m) + ": " + why;
    return false;
  };
  if (out) out->clear();
  if (m.is_directory) return true;
  std::uint64_t data_at = m.header_offset + m.header_size;
  if (data_at > bytes.size() || m.packed_size > bytes.size() - data_at) return set_error("its data is cut short");
  MemoryStream input{bytes.substr(static_cast<std::size_t>(data_at), static_cast<std::size_t>(m.packed_size)), 0};
  std::string method = m.method;
  LHADecoderType* type = lha_decoder_for_name(method.data());
  if (type == nullptr) return set_error("method " + m.method + " is not supported");
  LHADecoder* decoder = lha_decoder_new(type, decoder_input, &input, static_cast<size_t>(m.original_size));
  if (decoder == nullptr) return set_error("the decoder could not be started");
  std::string chunk(read_chunk_bytes, '\0');
  std::uint64_t total = 0;
  std::uint16_t crc = 0;
  while (total < m.original_size) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(read_chunk_bytes, m.original_size - total));
    std::size_t got = lha_decoder_read(decoder, reinterpret_cast<uint8_t*>(chunk.data()), want);
    if (got == 0) break;
    std::string_view piece(chunk.data(), got);
    crc = lzh_crc16(piece, crc);
    if (out) out->append(piece);
    total += got;
  }
  lha_decoder_free(decoder);
  if (total != m.original_size) {
    if (out) out->clear();
    return set_error("its data does not decode (" + std::to_string(total) + " of " +
                     std::to_string(m.original_size) + " bytes)");
  }
  if (crc != m.crc) {
    if (out) out->clear();
    return set_error("CRC error");
  }
  return true;
}

}  // namespace

bool looks_like_lzh(std::string_view b) {
  if (b.size() < 22) return false;
  if (b[2] != '-' || b[6] != '-') return false;
  if (!((b[3] == 'l' && (b[4] == 'h' || b[4] == 'z')) || (b[3] == 'p' && b[4] == 'm'))) return false;
  unsigned char level = static_cast<unsigned char>(b[20]);
  return level <= 3;
}

std::uint16_t lzh_crc16(std::string_view bytes, std::uint16_t crc) {
  for (char c : bytes) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ crc_table[(crc ^ static_cast<unsigned char>(c)) & 0xFF]);
  }
  return crc;
}

LzhArchive list_lzh_archive(std::string_view bytes) {
  LzhArchive archive;
  if (!looks_like_lzh(bytes)) {
    archive.error = "not an LZH archive (it does not begin with a member header)";
    return archive;
  }
  MemoryStream stream{bytes, 0};
  LHAInputStream* input = lha_input_stream_new(&memory_stream_type, &stream);
  if (input == nullptr) {
    archive.error = "out of memory";
    return archive;
  }
  LHAReader* reader = lha_reader_new(input);
  if (reader == nullptr) {
    lha_input_stream_free(input);
    archive.error = "out of memory";
    return archive;
  }
  lha_reader_set_dir_policy(reader, LHA_READER_DIR_PLAIN);
  std::uint64_t expected = 0;  // where the next header must start
  bool ok = true;
  while (LHAFileHeader* h = lha_reader_next_file(reader)) {
    if (stream.pos < h->raw_data_len || stream.pos - h->raw_data_len != expected) {
      archive.error = "damaged: the member at offset " + std::to_string(expected) + " is unreadable";
      ok = false;
      break;
    }
    LzhMember m;
    m.method = std::string(h->compress_method, strnlen(h->compress_method, sizeof h->compress_method));
    m.header_level = h->header_level;
    m.packed_size = h->compressed_length;
    m.original_size = h->length;
    m.crc = h->crc;
    m.is_directory = is_directory_method(m.method);
    m.header_offset = expected;
    m.header_size = h->raw_data_len;
    std::string_view raw(reinterpret_cast<const char*>(h->raw_data), h->raw_data_len);
    if (m.header_level <= 2) {
      read_raw_fields(raw, m.header_level, m);
    } else {
      if (h->filename) m.name = h->filename;
      if (h->path) m.directory = h->path;
      while (!m.directory.empty() && m.directory.back() == '/') m.directory.pop_back();
      m.unix_time = h->timestamp;
    }
    std::uint64_t data_at = m.header_offset + m.header_size;
    if (m.packed_size > bytes.size() - data_at) {
      archive.error = "damaged: the data of member " + lzh_member_path(m) + " is cut short";
      archive.members.push_back(std::move(m));
      ok = false;
      break;
    }
    expected = data_at + m.packed_size;
    archive.members.push_back(std::move(m));
  }
  lha_reader_free(reader);
  lha_input_stream_free(input);
  if (ok) {
    // The end mark is required: without it an archive cut short just after
    // a member would pass for a whole one.
    if (expected < bytes.size() && bytes[static_cast<std::size_t>(expected)] == '\0') {
      archive.end_offset = expected;
    } else if (expected == bytes.size()) {
      archive.error = "damaged: the archive is cut short after " + std::to_string(archive.members.size()) +
                      (archive.members.size() == 1 ? " member" : " members") + " (no end mark)";
      ok = false;
    } else {
      archive.error = "damaged: the member at offset " + std::to_string(expected) + " is unreadable";
      ok = false;
    }
  }
  archive.ok = ok;
  return archive;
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
    if (!decode_member(bytes, m, nullptr, &archive.error)) {
      archive.ok = false;
      break;
    }
  }
  return archive;
}

LzhArchive check_lzh_archive(std::string_view path) {
  std::string error;
  auto bytes = read_archive_file(path, &error);
  if (!bytes) {
    LzhArchive archive;
    archive.error = error;
    return archive;
  }
  LzhArchive archive = check_lzh_bytes(*bytes);
  if (!archive.ok) archive.error = std::string(path) + ": " + archive.error;
  return archive;
}

std::optional<std::string> extract_lzh_member(std::string_view bytes, const LzhMember& member,
                                              std::string* error) {
  std::string data;
  if (!decode_member(bytes, member, &data, error)) return std::nullopt;
  return data;
}

std::optional<std::string> extract_lzh_member(std::string_view bytes, std::size_t index, std::string* error) {
  LzhArchive archive = list_lzh_archive(bytes);
  if (index >= archive.members.size()) {
    if (error) *error = archive.ok ? "no member " + std::to_string(index) : archive.error;
    return std::nullopt;
  }
  return extract_lzh_member(bytes, archive.members[index], error);
}

std::string lzh_member_path(const LzhMember& member) {
  if (member.directory.empty()) return escape_listing_field(member.name);
  return escape_listing_field(member.directory + "/" + member.name);
}

}  // namespace veldmor
