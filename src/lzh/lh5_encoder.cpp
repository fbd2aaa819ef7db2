#include "lzh/lh5_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veldmor {

namespace {

constexpr int window_size = 8192;    // the distances 1..8192
constexpr int max_match = 256;
constexpr int min_match = 3;
constexpr int nc = 510;              // 256 literals + 254 match lengths
constexpr int np = 14;               // offset codes of an 8 KB window
constexpr int nt = 19;               // codes of the C table's lengths
constexpr int max_code_length = 16;
constexpr int cbit = 9;
constexpr int pbit = 4;
constexpr int tbit = 5;
constexpr std::size_t max_block_codes = 65535;
constexpr std::size_t block_step_codes = 2048;  // where new tables may start

constexpr int hash_bits = 15;
constexpr int chain_mask = 2 * window_size - 1;  // chains reach back one window
// Candidates looked at per position: the lazy parse, then the priced ones.
constexpr int lazy_chain = 1024;
constexpr int priced_depth = 12;  // tree nodes looked at per position

// A literal (sym < 256) or a match: sym = 256 + length - 3, dist = distance - 1.
struct Code {
  std::uint16_t sym;
  std::uint16_t dist;
};

int bit_length(unsigned v) { return std::bit_width(v); }

// How far the bytes at a and b agree, from `len` (where they are known to)
// up to `limit`: eight bytes compared at a time.
std::size_t agreeing_length(const unsigned char* a, const unsigned char* b, std::size_t len, std::size_t limit) {
  while (len + 8 <= limit) {
    std::uint64_t x, y;
    std::memcpy(&x, a + len, 8);
    std::memcpy(&y, b + len, 8);
    if (x != y) {
      std::uint64_t diff = x ^ y;
      if constexpr (std::endian::native == std::endian::little) {
        return len + static_cast<std::size_t>(std::countr_zero(diff) >> 3);
      } else {
        return len + static_cast<std::size_t>(std::countl_zero(diff) >> 3);
      }
    }
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

// The offset code of a distance - 1: its bit length.
int p_symbol(unsigned dist) { return bit_length(dist); }

struct BitWriter {
  std::string out;
  std::uint64_t acc = 0;
  int pending = 0;
  std::uint64_t bits = 0;

  // At most 16 bits at a time; whole 32-bit words go out together.
  void put(int count, std::uint32_t value) {
    if (count == 0) return;
    bits += static_cast<std::uint64_t>(count);
    acc = (acc << count) | (value & ((std::uint64_t{1} << count) - 1));
    pending += count;
    if (pending >= 32) {
      pending -= 32;
      auto word = static_cast<std::uint32_t>(acc >> pending);
      const char bytes[4] = {static_cast<char>(word >> 24), static_cast<char>(word >> 16), static_cast<char>(word >> 8),
                             static_cast<char>(word)};
      out.append(bytes, 4);
      acc &= (std::uint64_t{1} << pending) - 1;
    }
  }
  // The bits pending, the last byte filled with zeros.
  void flush() {
    if (pending % 8 != 0) put(8 - pending % 8, 0);
    while (pending > 0) {
      pending -= 8;
      out += static_cast<char>((acc >> pending) & 0xFF);
    }
    acc = 0;
  }
};

// Huffman code lengths limited to max_code_length; all zero when fewer than
// two symbols occur (such a table is written as a single symbol).
std::vector<std::uint8_t> make_lengths(const std::uint32_t* freq, int n) {
  std::vector<std::uint8_t> len(static_cast<std::size_t>(n), 0);
  // The leaves in order of weight (then symbol), as one key each; inner
  // nodes are made in that order too, so two queues build the tree without
  // a heap. Tables have at most nc symbols: the arrays live on the stack.
  std::array<std::uint64_t, nc> leaves;
  std::size_t m = 0;
  for (int i = 0; i < n; ++i) {
    if (freq[i] > 0) leaves[m++] = std::uint64_t{freq[i]} << 16 | static_cast<std::uint64_t>(i);
  }
  if (m < 2) return len;
  std::sort(leaves.begin(), leaves.begin() + static_cast<std::ptrdiff_t>(m));
  std::array<std::uint64_t, 2 * nc> weight;
  std::array<std::uint16_t, 2 * nc> parent;
  for (std::size_t i = 0; i < m; ++i) weight[i] = leaves[i] >> 16;
  std::size_t next_leaf = 0, next_inner = m, next = m;
  auto pick = [&] {
    if (next_leaf < m && (next_inner >= next || weight[next_leaf] <= weight[next_inner])) return next_leaf++;
    return next_inner++;
  };
  while (next < 2 * m - 1) {
    std::size_t a = pick();
    std::size_t b = pick();
    weight[next] = weight[a] + weight[b];
    parent[a] = static_cast<std::uint16_t>(next);
    parent[b] = static_cast<std::uint16_t>(next);
    ++next;
  }
  std::array<int, 2 * nc> depth;
  depth[2 * m - 2] = 0;
  for (std::size_t i = 2 * m - 2; i-- > 0;) depth[i] = depth[parent[i]] + 1;
  // Count the leaves per length; fold lengths beyond the limit back in, as
  // the classic LHA writer does, keeping the code complete.
  std::array<std::uint32_t, 64> count{};
  for (std::size_t i = 0; i < m; ++i) ++count[static_cast<std::size_t>(std::min(depth[i], 63))];
  for (int l = max_code_length + 1; l < 64; ++l) {
    count[max_code_length] += count[static_cast<std::size_t>(l)];
    count[static_cast<std::size_t>(l)] = 0;
  }
  std::uint64_t kraft = 0;
  for (int l = 1; l <= max_code_length; ++l) kraft += std::uint64_t{count[static_cast<std::size_t>(l)]} << (max_code_length - l);
  while (kraft > (std::uint64_t{1} << max_code_length)) {
    --count[max_code_length];
    for (int l = max_code_length - 1; l > 0; --l) {
      if (count[static_cast<std::size_t>(l)] > 0) {
        --count[static_cast<std::size_t>(l)];
        count[static_cast<std::size_t>(l + 1)] += 2;
        break;
      }
    }
    --kraft;
  }
  // The most frequent symbols get the shortest codes.
  std::size_t k = m;
  for (int l = 1; l <= max_code_length; ++l) {
    for (std::uint32_t c = 0; c < count[static_cast<std::size_t>(l)]; ++c) {
      len[static_cast<std::size_t>(leaves[--k] & 0xFFFF)] = static_cast<std::uint8_t>(l);
    }
  }
  return len;
}

// Canonical codes: by length, then by symbol.
std::vector<std::uint16_t> make_codes(const std::vector<std::uint8_t>& len) {
  std::array<std::uint32_t, max_code_length + 2> count{};
  for (auto l : len) ++count[l];
  count[0] = 0;
  std::array<std::uint32_t, max_code_length + 2> start{};
  std::uint32_t code = 0;
  for (int l = 1; l <= max_code_length; ++l) {
    code = (code + count[static_cast<std::size_t>(l - 1)]) << 1;
    start[static_cast<std::size_t>(l)] = code;
  }
  std::vector<std::uint16_t> codes(len.size(), 0);
  for (std::size_t s = 0; s < len.size(); ++s) {
    if (len[s] > 0) codes[s] = static_cast<std::uint16_t>(start[len[s]]++);
  }
  return codes;
}

// The single symbol of a table with fewer than two in use (0 when none).
int single_symbol(const std::uint32_t* freq, int n) {
  for (int i = 0; i < n; ++i) {
    if (freq[i] > 0) return i;
  }
  return 0;
}

bool has_lengths(const std::vector<std::uint8_t>& len) {
  return std::any_of(len.begin(), len.end(), [](std::uint8_t l) { return l > 0; });
}

// A T or P table's lengths: 3 bits each, 7 and more extended by 1 bits ended
// by a 0; after the `special`th length a 2-bit count of zeros that follow.
void write_pt_lengths(BitWriter& w, const std::vector<std::uint8_t>& len, int nbit, int special) {
  int n = static_cast<int>(len.size());
  while (n > 0 && len[static_cast<std::size_t>(n - 1)] == 0) --n;
  w.put(nbit, static_cast<std::uint32_t>(n));
  int i = 0;
  while (i < n) {
    int k = len[static_cast<std::size_t>(i++)];
    if (k <= 6) {
      w.put(3, static_cast<std::uint32_t>(k));
    } else {
      w.put(k - 3, ((1u << (k - 3)) - 1) & ~1u);
    }
    if (i == special) {
      while (i < 6 && i < n && len[static_cast<std::size_t>(i)] == 0) ++i;
      w.put(2, static_cast<std::uint32_t>((i - 3) & 3));
    }
  }
}

// Walks the C lengths as the T table codes them, calling `emit(t_symbol,
// extra_bits, extra_value)` for each code.
template <typename Emit>
void walk_c_lengths(const std::vector<std::uint8_t>& c_len, Emit emit) {
  int n = nc;
  while (n > 0 && c_len[static_cast<std::size_t>(n - 1)] == 0) --n;
  int i = 0;
  while (i < n) {
    int k = c_len[static_cast<std::size_t>(i++)];
    if (k == 0) {
      int run = 1;
      while (i < n && c_len[static_cast<std::size_t>(i)] == 0) {
        ++i;
        ++run;
      }
      if (run <= 2) {
        for (int r = 0; r < run; ++r) emit(0, 0, 0u);
      } else if (run <= 18) {
        emit(1, 4, static_cast<std::uint32_t>(run - 3));
      } else if (run == 19) {
        emit(0, 0, 0u);
        emit(1, 4, 15u);
      } else {
        emit(2, cbit, static_cast<std::uint32_t>(run - 20));
      }
    } else {
      emit(k + 2, 0, 0u);
    }
  }
}

int c_table_count(const std::vector<std::uint8_t>& c_len) {
  int n = nc;
  while (n > 0 && c_len[static_cast<std::size_t>(n - 1)] == 0) --n;
  return n;
}

struct BlockStats {
  std::array<std::uint32_t, nc> c{};
  std::array<std::uint32_t, np> p{};
  std::uint64_t extra_bits = 0;
  std::size_t count = 0;

  void add(const Code& code) {
    ++c[code.sym];
    ++count;
    if (code.sym >= 256) {
      int s = p_symbol(code.dist);
      ++p[static_cast<std::size_t>(s)];
      extra_bits += static_cast<std::uint64_t>(s > 1 ? s - 1 : 0);
    }
  }
  void add(const BlockStats& o) {
    for (int i = 0; i < nc; ++i) c[static_cast<std::size_t>(i)] += o.c[static_cast<std::size_t>(i)];
    for (int i = 0; i < np; ++i) p[static_cast<std::size_t>(i)] += o.p[static_cast<std::size_t>(i)];
    extra_bits += o.extra_bits;
    count += o.count;
  }
};

// The tables of a block, ready to code it.
struct BlockTables {
  std::vector<std::uint8_t> c_len, p_len, t_len;
  std::vector<std::uint16_t> c_code, p_code, t_code;
  int c_single = 0, p_single = 0, t_single = 0;
  bool c_one = false, p_one = false, t_one = false;
  std::array<std::uint32_t, nt> t_freq{};
};

BlockTables make_tables(const BlockStats& s) {
  BlockTables t;
  t.c_len = make_lengths(s.c.data(), nc);
  t.c_one = !has_lengths(t.c_len);
  t.c_single = single_symbol(s.c.data(), nc);
  t.c_code = make_codes(t.c_len);
  if (!t.c_one) {
    walk_c_lengths(t.c_len, [&](int sym, int, std::uint32_t) { ++t.t_freq[static_cast<std::size_t>(sym)]; });
  }
  t.t_len = make_lengths(t.t_freq.data(), nt);
  t.t_one = !has_lengths(t.t_len);
  t.t_single = single_symbol(t.t_freq.data(), nt);
  t.t_code = make_codes(t.t_len);
  t.p_len = make_lengths(s.p.data(), np);
  t.p_one = !has_lengths(t.p_len);
  t.p_single = single_symbol(s.p.data(), np);
  t.p_code = make_codes(t.p_len);
  return t;
}

void write_tables(BitWriter& w, const BlockTables& t) {
  if (t.c_one) {
    w.put(tbit, 0);
    w.put(tbit, 0);
    w.put(cbit, 0);
    w.put(cbit, static_cast<std::uint32_t>(t.c_single));
  } else {
    if (t.t_one) {
      w.put(tbit, 0);
      w.put(tbit, static_cast<std::uint32_t>(t.t_single));
    } else {
      write_pt_lengths(w, t.t_len, tbit, 3);
    }
    w.put(cbit, static_cast<std::uint32_t>(c_table_count(t.c_len)));
    walk_c_lengths(t.c_len, [&](int sym, int extra, std::uint32_t value) {
      w.put(t.t_len[static_cast<std::size_t>(sym)], t.t_code[static_cast<std::size_t>(sym)]);
      w.put(extra, value);
    });
  }
  if (t.p_one) {
    w.put(pbit, 0);
    w.put(pbit, static_cast<std::uint32_t>(t.p_single));
  } else {
    write_pt_lengths(w, t.p_len, pbit, -1);
  }
}

// The size in bits of a block with these statistics.
std::uint64_t block_bits(const BlockStats& s) {
  BlockTables t = make_tables(s);
  BitWriter w;
  write_tables(w, t);
  std::uint64_t bits = 16 + w.bits + s.extra_bits;
  for (int i = 0; i < nc; ++i) bits += std::uint64_t{s.c[static_cast<std::size_t>(i)]} * t.c_len[static_cast<std::size_t>(i)];
  for (int i = 0; i < np; ++i) bits += std::uint64_t{s.p[static_cast<std::size_t>(i)]} * t.p_len[static_cast<std::size_t>(i)];
  return bits;
}

void write_block(BitWriter& w, const Code* codes, std::size_t count, const BlockStats& s) {
  BlockTables t = make_tables(s);
  w.put(16, static_cast<std::uint32_t>(count));
  write_tables(w, t);
  for (std::size_t i = 0; i < count; ++i) {
    const Code& c = codes[i];
    w.put(t.c_len[c.sym], t.c_code[c.sym]);
    if (c.sym >= 256) {
      int ps = p_symbol(c.dist);
      w.put(t.p_len[static_cast<std::size_t>(ps)], t.p_code[static_cast<std::size_t>(ps)]);
      if (ps > 1) w.put(ps - 1, c.dist & ((1u << (ps - 1)) - 1));
    }
  }
}

// A match finder's tables, kept from one coding to the next: a file of a
// few hundred bytes (an index file) sets a few hundred of the head table's
// 32,768 entries, and a new table filled for each such file would cost
// more than its coding. The buckets set are listed and put back to -1 when
// the table is taken again (also after a coding that stopped half-way).
// The table of links (a chain's or a tree's) needs no clearing: a search
// reads the links only of positions this coding inserted, which it wrote.
struct FinderTables {
  std::vector<std::int32_t> head = std::vector<std::int32_t>(std::size_t{1} << hash_bits, -1);
  std::vector<std::int32_t> links;
  std::vector<std::uint32_t> set;  // buckets set since the table was clear
  bool all_set = false;            // more than the list holds: clear them all
};

// The tables of finder `which` (the lazy parse's or the tree's), cleared,
// with `link_count` links.
FinderTables& clear_tables(int which, std::size_t link_count) {
  static thread_local FinderTables tables[2];
  FinderTables& t = tables[which];
  if (t.all_set) {
    std::fill(t.head.begin(), t.head.end(), -1);
  } else {
    for (std::uint32_t h : t.set) t.head[h] = -1;
  }
  t.set.clear();
  t.all_set = false;
  if (t.links.size() != link_count) t.links.assign(link_count, -1);
  return t;
}

// Sets bucket h of the head table to `position`, listing it when it was clear.
inline void set_head(FinderTables& t, std::uint32_t h, std::int32_t position) {
  if (t.head[h] < 0 && !t.all_set) {
    if (t.set.size() < t.head.size()) {
      t.set.push_back(h);
    } else {
      t.all_set = true;
    }
  }
  t.head[h] = position;
}

// The match finder: hash chains over the last window of positions.
struct MatchFinder {
  std::string_view data;
  int max_chain;
  FinderTables& tables = clear_tables(0, chain_mask + 1);
  std::vector<std::int32_t>& head = tables.head;
  std::vector<std::int32_t>& prev = tables.links;

  std::uint32_t hash(std::size_t i) const {
    std::uint32_t v = static_cast<unsigned char>(data[i]) | static_cast<unsigned char>(data[i + 1]) << 8 |
                      static_cast<std::uint32_t>(static_cast<unsigned char>(data[i + 2])) << 16;
    return (v * 2654435761u) >> (32 - hash_bits);
  }
  void insert(std::size_t i) {
    if (i + min_match > data.size()) return;
    std::uint32_t h = hash(i);
    prev[i & chain_mask] = head[h];
    set_head(tables, h, static_cast<std::int32_t>(i));
  }
  // The longest match at i (the nearest of equal length); length 0 if none.
  int find(std::size_t i, int& dist) const {
    if (i + min_match > data.size()) return 0;
    int best = 0;
    std::size_t limit = i > static_cast<std::size_t>(window_size) ? i - window_size : 0;
    int max_len = static_cast<int>(std::min<std::size_t>(max_match, data.size() - i));
    const char* here = data.data() + i;
    std::int32_t p = head[hash(i)];
    for (int chain = max_chain; p >= 0 && static_cast<std::size_t>(p) >= limit && chain > 0; --chain) {
      const char* there = data.data() + p;
      if (there[best] == here[best] && there[0] == here[0]) {
        int len = 0;
        while (len < max_len && there[len] == here[len]) ++len;
        if (len > best) {
          best = len;
          dist = static_cast<int>(i - static_cast<std::size_t>(p));
          if (len == max_len) break;
        }
      }
      p = prev[static_cast<std::size_t>(p) & chain_mask];
    }
    return best >= min_match ? best : 0;
  }
};

// The match finder of the priced parse: a binary tree of the window's
// positions ordered by the bytes that follow them, rebuilt at each position
// it is searched from (the new position becomes the root). A search walks
// from the nearest positions to older ones and finds every longer match on
// the way; `cut` bounds the walk.
constexpr int tree_mask = 2 * window_size - 1;  // slots of positions up to two windows back
constexpr std::size_t tree_slots = tree_mask + 1;

// The matches of one position, each longer and farther than the one before:
// at most one for each node a search looks at.
struct MatchList {
  struct Entry {
    int len, dist;
  };
  std::array<Entry, priced_depth> entries;
  int count = 0;
};

struct TreeFinder {
  std::string_view data;
  int cut = priced_depth;
  FinderTables& tables = clear_tables(1, 2 * (tree_mask + 1));
  std::vector<std::int32_t>& head = tables.head;
  std::vector<std::int32_t>& son = tables.links;

  std::uint32_t hash(std::size_t i) const {
    std::uint32_t v = static_cast<unsigned char>(data[i]) | static_cast<unsigned char>(data[i + 1]) << 8 |
                      static_cast<std::uint32_t>(static_cast<unsigned char>(data[i + 2])) << 16;
    return (v * 2654435761u) >> (32 - hash_bits);
  }
  // The data's first `drop` bytes are gone: every position moves down by
  // that many, one gone is no position. `drop` is a multiple of the slots,
  // so that each position keeps its slot.
  void shift(std::size_t drop) {
    if (drop == 0) return;
    auto moved = [drop](std::int32_t& p) { p = p >= static_cast<std::int32_t>(drop) ? p - static_cast<std::int32_t>(drop) : -1; };
    for (auto& p : head) moved(p);
    for (auto& p : son) moved(p);
  }
  // Inserts position i; when `out` is given, the matches at i that are
  // longer than the nearer ones go there, nearest first.
  void search(std::size_t i, MatchList* out) {
    if (out) out->count = 0;
    std::size_t limit = std::min<std::size_t>(max_match, data.size() - i);
    if (limit < static_cast<std::size_t>(min_match)) return;
    std::uint32_t h = hash(i);
    std::int32_t match = head[h];
    set_head(tables, h, static_cast<std::int32_t>(i));
    std::int32_t* less = &son[(i & tree_mask) << 1];       // where the next smaller position goes
    std::int32_t* greater = &son[((i & tree_mask) << 1) + 1];
    std::size_t less_len = 0, greater_len = 0;
    std::size_t best = min_match - 1;
    const auto* here = reinterpret_cast<const unsigned char*>(data.data()) + i;
    for (int depth = cut;; --depth) {
      if (match < 0 || depth == 0 || i - static_cast<std::size_t>(match) > static_cast<std::size_t>(window_size)) {
        *less = -1;
        *greater = -1;
        return;
      }
      std::size_t dist = i - static_cast<std::size_t>(match);
      std::int32_t* pair = &son[(static_cast<std::size_t>(match) & tree_mask) << 1];
      const unsigned char* there = here - dist;
      std::size_t len = std::min(less_len, greater_len);
      if (there[len] == here[len]) {
        len = agreeing_length(there, here, len + 1, limit);
        if (len > best) {
          best = len;
          if (out) out->entries[out->count++] = {static_cast<int>(len), static_cast<int>(dist)};
          if (len == limit) {
            *less = pair[0];
            *greater = pair[1];
            return;
          }
        }
      }
      if (there[len] < here[len]) {
        *less = match;
        less = pair + 1;
        match = *less;
        less_len = len;
      } else {
        *greater = match;
        greater = pair;
        match = *greater;
        greater_len = len;
      }
    }
  }
};

// A short match far away costs more than its bytes as literals.
bool worth_it(int len, int dist) { return len > min_match || dist <= 4096; }

// The lazy parse of data[from..]; the bytes before are the window's history.
std::vector<Code> parse(std::string_view data, std::size_t from) {
  std::vector<Code> codes;
  codes.reserve((data.size() - from) / 2 + 16);
  MatchFinder f{data, lazy_chain};
  for (std::size_t k = 0; k < from; ++k) f.insert(k);
  std::size_t i = from;
  int dist = 0;
  int len = f.find(i, dist);
  f.insert(i);
  while (i < data.size()) {
    if (len > 0 && !worth_it(len, dist)) len = 0;
    if (len == 0) {
      codes.push_back({static_cast<unsigned char>(data[i]), 0});
      ++i;
      len = f.find(i, dist);
      f.insert(i);
      continue;
    }
    // Lazy matching: a longer match at the next byte wins over
    // this one, which becomes a literal.
    if (len < max_match && i + 1 < data.size()) {
      int next_dist = 0;
      int next_len = f.find(i + 1, next_dist);
      if (next_len > len && worth_it(next_len, next_dist)) {
        codes.push_back({static_cast<unsigned char>(data[i]), 0});
        ++i;
        f.insert(i);
        len = next_len;
        dist = next_dist;
        continue;
      }
    }
    codes.push_back({static_cast<std::uint16_t>(256 + len - min_match), static_cast<std::uint16_t>(dist - 1)});
    for (int k = 1; k < len; ++k) f.insert(i + static_cast<std::size_t>(k));
    i += static_cast<std::size_t>(len);
    len = f.find(i, dist);
    f.insert(i);
  }
  return codes;
}

// Prices in bits of every literal, length and offset code, from the codes
// of an earlier parse (every symbol counted once more, so none is free).
struct Prices {
  std::vector<std::uint8_t> c, p;
  std::uint32_t distance(int dist) const {
    int s = p_symbol(static_cast<unsigned>(dist - 1));
    return p[static_cast<std::size_t>(s)] + static_cast<std::uint32_t>(s > 1 ? s - 1 : 0);
  }
  std::uint32_t match(int len, int dist) const {
    return c[static_cast<std::size_t>(256 + len - min_match)] + distance(dist);
  }
};

Prices prices_of(const std::vector<Code>& codes) {
  std::array<std::uint32_t, nc> cf;
  std::array<std::uint32_t, np> pf;
  cf.fill(1);
  pf.fill(1);
  for (const Code& c : codes) {
    ++cf[c.sym];
    if (c.sym >= 256) ++pf[static_cast<std::size_t>(p_symbol(c.dist))];
  }
  return Prices{make_lengths(cf.data(), nc), make_lengths(pf.data(), np)};
}

constexpr std::size_t optimal_segment = 65536;  // positions priced at a time
constexpr int take_at_once = 96;                 // a match this long is taken as it is
constexpr int taken_insert_step = 8;             // of its positions, every 8th and the last go into the tree

// Offers a match at lengths len..top to the positions it reaches, each at
// `base` plus its length's price: a position reached at a lower price takes
// it (len | dist_bits in `choice`). Four lengths at a time where the
// processor has the vector instructions; the arrays have room for three
// more entries past top, which are read and written back unchanged.
void offer_lengths(std::uint32_t* price, std::uint32_t* choice, const std::uint32_t* length_price, int len, int top,
                   std::uint32_t base, std::uint32_t dist_bits) {
#if defined(__SSE2__)
  const __m128i b = _mm_set1_epi32(static_cast<int>(base));
  const __m128i d = _mm_set1_epi32(static_cast<int>(dist_bits));
  const __m128i past_top = _mm_set1_epi32(top + 1);
  const __m128i four = _mm_set1_epi32(4);
  __m128i lens = _mm_setr_epi32(len, len + 1, len + 2, len + 3);
  for (; len <= top; len += 4) {
    __m128i total = _mm_add_epi32(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(length_price + len)));
    __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(price + len));
    __m128i better = _mm_and_si128(_mm_cmplt_epi32(total, old), _mm_cmplt_epi32(lens, past_top));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(price + len),
                     _mm_or_si128(_mm_and_si128(better, total), _mm_andnot_si128(better, old)));
    __m128i old_choice = _mm_loadu_si128(reinterpret_cast<const __m128i*>(choice + len));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(choice + len),
                     _mm_or_si128(_mm_and_si128(better, _mm_or_si128(lens, d)), _mm_andnot_si128(better, old_choice)));
    lens = _mm_add_epi32(lens, four);
  }
#else
  for (; len <= top; ++len) {
    std::uint32_t total = base + length_price[len];
    if (total < price[len]) {
      price[len] = total;
      choice[len] = static_cast<std::uint32_t>(len) | dist_bits;
    }
  }
#endif
}

// The cheapest parse of data[from..] under the prices (the bytes before are
// the window's history): over each segment, the least total price to reach
// every position, from a literal or any match before it.
std::vector<Code> parse_optimal(TreeFinder& f, std::string_view data, std::size_t from, std::size_t end, const Prices& prices) {
  std::vector<Code> codes;
  codes.reserve((end - from) / 2 + 16);
  f.data = data;
  MatchList matches;
  // Prices stay far below 2^31, so that they compare as signed numbers too.
  constexpr std::uint32_t unreached = 0x7FFFFFFFu;
  constexpr std::size_t pad = 4;
  std::array<std::uint32_t, max_match + 1 + pad> length_price{};
  for (int len = min_match; len <= max_match; ++len) {
    length_price[static_cast<std::size_t>(len)] = prices.c[static_cast<std::size_t>(256 + len - min_match)];
  }
  // How each position is reached: the length (1 for a literal) in the low
  // 16 bits, the distance above.
  std::vector<std::uint32_t> price, choice;
  std::vector<Code> reversed;
  for (std::size_t start = from; start < end; start += optimal_segment) {
    std::size_t n = std::min(optimal_segment, end - start);
    price.assign(n + 1 + pad, unreached);
    choice.assign(n + 1 + pad, 0);
    price[0] = 0;
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t i = start + k;
      std::uint32_t lit = price[k] + prices.c[static_cast<unsigned char>(data[i])];
      if (lit < price[k + 1]) {
        price[k + 1] = lit;
        choice[k + 1] = 1;
      }
      f.search(i, &matches);
      if (matches.count == 0) continue;
      const MatchList::Entry& last = matches.entries[static_cast<std::size_t>(matches.count - 1)];
      int longest = std::min<int>(last.len, static_cast<int>(n - k));
      if (longest >= take_at_once) {
        // Long runs: the longest match, its positions neither priced nor
        // all put in the tree.
        int dist = last.dist;
        std::uint32_t total = price[k] + prices.match(longest, dist);
        if (total < price[k + static_cast<std::size_t>(longest)]) {
          price[k + static_cast<std::size_t>(longest)] = total;
          choice[k + static_cast<std::size_t>(longest)] = static_cast<std::uint32_t>(longest) | static_cast<std::uint32_t>(dist) << 16;
        }
        for (int j = 1; j < longest; ++j) {
          if (j % taken_insert_step == 0 || j >= longest - taken_insert_step) {
            f.search(i + static_cast<std::size_t>(j), nullptr);
          }
        }
        k += static_cast<std::size_t>(longest) - 1;
        continue;
      }
      // Each entry serves the lengths above the one before it.
      int len = min_match;
      for (int e = 0; e < matches.count; ++e) {
        int dist = matches.entries[static_cast<std::size_t>(e)].dist;
        int top = std::min(matches.entries[static_cast<std::size_t>(e)].len, longest);
        if (len > top) continue;
        offer_lengths(price.data() + k, choice.data() + k, length_price.data(), len, top,
                      price[k] + prices.distance(dist), static_cast<std::uint32_t>(dist) << 16);
        len = top + 1;
      }
    }
    reversed.clear();
    for (std::size_t k = n; k > 0;) {
      int len = static_cast<int>(choice[k] & 0xFFFF);
      if (len == 1) {
        reversed.push_back({static_cast<unsigned char>(data[start + k - 1]), 0});
      } else {
        reversed.push_back({static_cast<std::uint16_t>(256 + len - min_match), static_cast<std::uint16_t>((choice[k] >> 16) - 1)});
      }
      k -= static_cast<std::size_t>(len);
    }
    codes.insert(codes.end(), reversed.rbegin(), reversed.rend());
  }
  return codes;
}

// The codes in blocks, as they come: steps of codes are joined while one
// table serves them better than a new one would. Holds one block's codes
// and the bits not yet handed out.
struct BlockWriter {
  BitWriter w;
  std::vector<Code> block_codes;
  BlockStats block;
  std::uint64_t block_cost = 0;
  std::vector<Code> step_codes;

  void take_step() {
    BlockStats step;
    for (const Code& c : step_codes) step.add(c);
    if (block.count > 0) {
      BlockStats joined = block;
      joined.add(step);
      std::uint64_t joined_cost = block_bits(joined);
      if (joined.count <= max_block_codes && joined_cost <= block_cost + block_bits(step)) {
        block = joined;
        block_cost = joined_cost;
        block_codes.insert(block_codes.end(), step_codes.begin(), step_codes.end());
        step_codes.clear();
        return;
      }
      write_block(w, block_codes.data(), block_codes.size(), block);
      block_codes.clear();
    }
    block = step;
    block_cost = block_bits(block);
    block_codes.swap(step_codes);
    step_codes.clear();
  }
  void add(const std::vector<Code>& codes) {
    for (const Code& c : codes) {
      step_codes.push_back(c);
      if (step_codes.size() == block_step_codes) take_step();
    }
  }
  void finish() {
    if (!step_codes.empty()) take_step();
    if (block.count > 0) write_block(w, block_codes.data(), block_codes.size(), block);
    block = BlockStats{};
    block_codes.clear();
    w.flush();
  }
  // Hands out the whole bytes written so far, when there are `at_least`.
  bool drain(const Lh5Output& output, std::size_t at_least) {
    if (w.out.size() < at_least || w.out.empty()) return true;
    bool ok = output(w.out);
    w.out.clear();
    return ok;
  }
};

// Input coded at a time, after the window's history: enough that the
// history's hashing is a small part, few enough to keep memory small.
constexpr std::size_t segment_bytes = 256 * 1024;
constexpr std::size_t output_bytes = 64 * 1024;  // handed out at a time

}  // namespace

bool encode_lh5_stream(const Lh5Input& input, const Lh5Output& output) {
  // The window's last bytes, then the input not yet coded.
  std::string buffer;
  std::size_t history = 0;
  BlockWriter blocks;
  std::optional<Prices> prices;
  TreeFinder finder;
  std::string piece;
  bool at_end = false;
  for (;;) {
    // A segment, and the longest match's bytes after it, which the tree
    // compares its last positions with.
    while (!at_end && buffer.size() - history < segment_bytes + max_match) {
      if (!input(piece)) return false;
      if (piece.empty()) at_end = true;
      buffer += piece;
    }
    std::size_t end = std::min(buffer.size(), history + segment_bytes);
    if (end == history) break;
    std::string_view seen(buffer.data(), std::min(buffer.size(), end + max_match));
    // Each segment priced by the codes of the one before; the first by a
    // lazy parse of its own.
    if (!prices) prices = prices_of(parse(seen.substr(0, end), history));
    std::vector<Code> codes = parse_optimal(finder, seen, history, end, *prices);
    prices = prices_of(codes);
    blocks.add(codes);
    if (!blocks.drain(output, output_bytes)) return false;
    // What lies more than a window back goes, in whole turns of the tree's
    // slots.
    std::size_t drop = end > window_size ? (end - window_size) / tree_slots * tree_slots : 0;
    buffer.erase(0, drop);
    finder.shift(drop);
    history = end - drop;
  }
  blocks.finish();
  return blocks.drain(output, 0);
}

std::string encode_lh5(std::string_view data) {
  std::size_t at = 0;
  auto input = [&](std::string& piece) {
    std::size_t n = std::min(segment_bytes, data.size() - at);
    piece.assign(data.substr(at, n));
    at += n;
    return true;
  };
  std::string packed;
  auto output = [&](std::string_view bytes) {
    packed += bytes;
    return true;
  };
  encode_lh5_stream(input, output);
  return packed;
}

}  // namespace veldmor
