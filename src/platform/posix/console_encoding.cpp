/*
 * Converts text between CP932 and a console codeset chosen by the caller, through iconv.
 * convert_run does the work and reports where and why it stopped. The callers decide what a stop
 * means: sjis_to_console puts in a mark or keeps the cut bytes for the next call, while
 * console_to_sjis gives up the line. Converters are shared and hold shift state, so each user
 * resets one with a call on null buffers before running it.
 */
#include "platform/console_encoding.h"

#include <cerrno>
#include <iconv.h>
#include <map>

#include "text/sjis.h"

namespace veldmor {

namespace {

constexpr std::string_view program_codeset = "CP932";
constexpr std::string_view replacement_utf8 = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::size_t output_growth_bytes = 256;

const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

// Converters are opened once per direction and codeset and kept for the run.
struct OpenConverters {
  std::map<std::pair<std::string, std::string>, iconv_t> by_codesets;  // (to, from)
  OpenConverters() = default;
  OpenConverters(const OpenConverters&) = delete;
  OpenConverters& operator=(const OpenConverters&) = delete;
  ~OpenConverters() {
    for (const auto& [codesets, cd] : by_codesets) {
      if (cd != no_converter) ::iconv_close(cd);
    }
  }
};

iconv_t converter(std::string_view to, std::string_view from) {
  static OpenConverters open;
  auto key = std::make_pair(std::string(to), std::string(from));
  auto it = open.by_codesets.find(key);
  if (it == open.by_codesets.end()) {
    // A failed open is stored too, so an unknown codeset is tried only once.
    it = open.by_codesets.emplace(key, ::iconv_open(key.first.c_str(), key.second.c_str())).first;
  }
  return it->second;
}

enum class Stop { Done, Invalid, Incomplete };

// Runs iconv over `in` from `pos`, appending to `out`; stops at the end or
// at the first sequence it cannot convert, leaving `pos` there.
Stop convert_run(iconv_t cd, std::string_view in, std::size_t& pos, std::string& out) {
  char* inp = const_cast<char*>(in.data()) + pos;
  std::size_t inleft = in.size() - pos;
  Stop stop = Stop::Done;
  for (;;) {
    std::size_t used = out.size();
    // Four bytes for each input byte left, plus 256: 10 bytes left give room for 296.
    out.resize(used + inleft * 4 + output_growth_bytes);
    char* outp = out.data() + used;
    std::size_t outleft = out.size() - used;
    std::size_t rc = inleft == 0 ? ::iconv(cd, nullptr, nullptr, &outp, &outleft)
                                 : ::iconv(cd, &inp, &inleft, &outp, &outleft);
    // Cut to what was written before rc is looked at, so text converted ahead of a bad sequence is
    // kept.
    out.resize(out.size() - outleft);
    if (rc != static_cast<std::size_t>(-1)) {
      if (inleft == 0) {
        // Puts a stateful codeset back to its initial state.
        std::size_t tail = out.size();
        out.resize(tail + output_growth_bytes);
        outp = out.data() + tail;
        outleft = output_growth_bytes;
        ::iconv(cd, nullptr, nullptr, &outp, &outleft);
        out.resize(out.size() - outleft);
        break;
      }
      continue;
    }
    // iconv has already moved inp and inleft past what it converted, so the next round goes on
    // from there with fresh room.
    if (errno == E2BIG) continue;
    // EINVAL means the input ends inside a character; more bytes may complete it.
    stop = errno == EINVAL ? Stop::Incomplete : Stop::Invalid;
    break;
  }
  pos = in.size() - inleft;
  return stop;
}

// Two bytes that form one CP932 character.
bool is_cp932_character(std::string_view two) {
  if (!is_sjis_lead_byte(two[0])) return false;
  // Tested against UTF-8, not the console's codeset, to tell a real character the console lacks
  // from bytes that form none.
  iconv_t cd = converter("UTF-8", program_codeset);
  if (cd == no_converter) return false;
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  std::size_t pos = 0;
  return convert_run(cd, two, pos, out) == Stop::Done;
}

std::string replacement_for(std::string_view codeset) {
  static std::map<std::string, std::string> known;
  auto it = known.find(std::string(codeset));
  if (it != known.end()) return it->second;
  // Stays when U+FFFD cannot be converted to the codeset.
  std::string mark = "?";
  iconv_t cd = converter(codeset, "UTF-8");
  if (cd != no_converter) {
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    std::size_t pos = 0;
    if (convert_run(cd, replacement_utf8, pos, out) == Stop::Done && !out.empty()) mark = out;
  }
  known.emplace(std::string(codeset), mark);
  return mark;
}

}  // namespace

bool console_codeset_known(std::string_view codeset) {
  return converter(codeset, program_codeset) != no_converter &&
         converter(program_codeset, codeset) != no_converter;
}

std::string sjis_to_console(std::string_view codeset, std::string_view sjis, std::string& carry,
                            bool finish) {
  // A character split between calls is joined here: a carried 0x83 and a new 0x41 convert as the
  // one character 0x83 0x41.
  std::string in = carry + std::string(sjis);
  carry.clear();
  iconv_t cd = codeset.empty() ? no_converter : converter(codeset, program_codeset);
  // Returns the carried bytes as well, so none are lost when nothing is converted.
  if (cd == no_converter) return in;
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  out.reserve(in.size() * 2);
  std::size_t pos = 0;
  for (;;) {
    Stop stop = convert_run(cd, in, pos, out);
    if (stop == Stop::Done) break;
    // On the last call no byte can follow, so a cut character gets a mark instead of being
    // carried.
    if (stop == Stop::Incomplete && !finish) {
      carry = in.substr(pos);
      break;
    }
    // One mark for a character the codeset cannot show; otherwise one for
    // the single byte, so the byte after a cut character (or a code that
    // is no character) is shown in its own right.
    bool character = pos + 1 < in.size() && is_cp932_character(in.substr(pos, 2));
    out += replacement_for(codeset);
    // Moves on by at least one byte, so the loop ends even on input that is all invalid.
    pos += character ? 2 : 1;
    if (pos >= in.size()) break;
  }
  return out;
}

bool is_cp932_text(std::string_view bytes) {
  iconv_t cd = converter("UTF-8", program_codeset);
  if (cd == no_converter) return false;
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  std::size_t pos = 0;
  return convert_run(cd, bytes, pos, out) == Stop::Done;
}

std::optional<std::string> console_to_sjis(std::string_view codeset, std::string_view line,
                                           bool cut_tail) {
  iconv_t cd = codeset.empty() ? no_converter : converter(program_codeset, codeset);
  if (cd == no_converter) return std::string(line);
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  std::size_t pos = 0;
  Stop stop = convert_run(cd, line, pos, out);
  // With cut_tail, the unfinished last character is dropped and the text before it returned; an
  // invalid sequence still fails the whole line.
  if (stop == Stop::Done || (stop == Stop::Incomplete && cut_tail)) return out;
  return std::nullopt;
}

}  // namespace veldmor
