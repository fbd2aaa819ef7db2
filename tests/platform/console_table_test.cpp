// The console's CP932 table is the same on every host: the characters a
// terminal sends for CP932 characters, the bytes that are no character, and
// the whole table both ways, through the console's UTF-8 form.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/console_encoding.h"
#include "platform/cp932_console_table.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

using test::from_hex;

const std::string fffd = "\xEF\xBF\xBD";

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::optional<std::string> typed(char32_t c) { return console_to_sjis("UTF-8", utf8(c), false); }

std::string shown(const std::string& sjis) {
  std::string carry;
  return sjis_to_console("UTF-8", sjis, carry, true);
}

TEST(ConsoleTable, CharactersTypedForCp932CharactersAreStoredAsThoseOnEveryHost) {
  struct Case {
    char32_t typed;
    std::string bytes;
    char32_t read_back;  // what CP932 text holding the bytes reads as
  };
  const Case cases[] = {
      {0x301C, from_hex("81 60"), 0xFF5E}, {0x2212, from_hex("81 7C"), 0xFF0D},
      {0x2016, from_hex("81 61"), 0x2225}, {0x00A2, from_hex("81 91"), 0xFFE0},
      {0x00A3, from_hex("81 92"), 0xFFE1}, {0x00AC, from_hex("81 CA"), 0xFFE2},
      {0x2014, from_hex("81 5C"), 0x2015}, {0x00A5, "\\", '\\'},
      {0x203E, "~", '~'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.typed));
    EXPECT_EQ(typed(c.typed), c.bytes);
    EXPECT_EQ(typed(c.read_back), c.bytes);
    EXPECT_EQ(shown(c.bytes), utf8(c.read_back));
    EXPECT_EQ(cp932_typed_form(c.typed), c.bytes);
  }
  EXPECT_EQ(cp932_typed_forms.size(), std::size(cases));
  // Within a line, beside characters of CP932's own.
  EXPECT_EQ(console_to_sjis("UTF-8", "A" + utf8(0x301C) + "\xE3\x81\x82" + utf8(0x2212) + "1", false),
            "A" + from_hex("81 60 82 A0 81 7C") + "1");
  EXPECT_EQ(console_to_sjis("UTF-8", utf8(0x301C) + utf8(0x00E9), false), std::nullopt);
}

TEST(ConsoleTable, BytesThatAreNoCharacterAreShownAsTheMarkAndTheirStandInsAreNeverTaken) {
  for (const char* bytes : {"\x80", "\xA0", "\xFD", "\xFE", "\xFF"}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(bytes[0])));
    EXPECT_EQ(shown(bytes), fffd);
    EXPECT_EQ(shown(std::string("A") + bytes + "B"), "A" + fffd + "B");
    EXPECT_TRUE(is_cp932_undefined_byte(static_cast<unsigned char>(bytes[0])));
  }
  // Such a byte is no lead byte waiting for its second byte.
  std::string carry;
  EXPECT_EQ(sjis_to_console("UTF-8", "x\x80", carry, false), "x" + fffd);
  EXPECT_EQ(carry, "");
  // 0x80 as the second byte of a character is part of it.
  EXPECT_EQ(shown(from_hex("81 80")), "\xC3\xB7");  // U+00F7
  for (char32_t c : {0x0080, 0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3}) {
    EXPECT_EQ(typed(c), std::nullopt) << static_cast<std::uint32_t>(c);
  }
}

// FNV-1a over the table, one entry at a time.
struct Fingerprint {
  std::uint64_t hash = 14695981039346656037ull;
  std::size_t entries = 0;
  void add(const std::string& key, const std::optional<std::string>& value) {
    if (!value) return;
    ++entries;
    for (char c : key + "=" + *value + ";") {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
  }
};

// Every character of the Basic Multilingual Plane typed, and every single
// byte and every pair of a lead and a second byte shown: both builds must
// give this same table (that of the POSIX build's CP932 with the console's
// additions).
TEST(ConsoleTable, TheWholeTableIsTheSameOnEveryHost) {
  Fingerprint typing;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    typing.add(utf8(c), typed(c));
  }
  Fingerprint showing;
  for (int b = 0; b < 0x100; ++b) {
    std::string one(1, static_cast<char>(b));
    std::string seen = shown(one);
    showing.add(one, seen == fffd ? std::nullopt : std::optional<std::string>(seen));
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      std::string two{static_cast<char>(lead), static_cast<char>(trail)};
      std::string seen = shown(two);
      if (seen.find(fffd) != std::string::npos) continue;
      showing.add(two, seen);
    }
  }
  EXPECT_EQ(typing.entries, 9405u);
  EXPECT_EQ(typing.hash, 4297143542857866748ull);
  EXPECT_EQ(showing.entries, 17796u);
  EXPECT_EQ(showing.hash, 11292197583764718107ull);
}

}  // namespace
}  // namespace veldmor
