#include "platform/console.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>

#include "platform/console_encoding.h"
#include "platform/environment.h"

namespace veldmor {

namespace {

struct ConsoleState {
  bool chosen = false;
  bool exit_flush_registered = false;
  std::string codeset;    // empty: bytes pass unchanged
  std::string out_carry;  // a lead byte that ended the last write
  std::string err_carry;
};

ConsoleState state;

void write_raw(std::FILE* stream, std::string_view bytes) {
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

void finish_pending_output() {
  if (!state.out_carry.empty()) {
    write_raw(stdout, sjis_to_console(state.codeset, {}, state.out_carry, true));
  }
  if (!state.err_carry.empty()) {
    write_raw(stderr, sjis_to_console(state.codeset, {}, state.err_carry, true));
  }
}

void flush_at_exit() { console_flush(); }

// The codeset part of a locale name ("ja_JP.UTF-8@x" gives "UTF-8"), for a
// locale that the system does not have installed.
std::string codeset_of_locale_name() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    auto value = get_environment(name);
    if (!value || value->empty()) continue;
    std::size_t dot = value->find('.');
    if (dot == std::string::npos) return {};
    return value->substr(dot + 1, value->find('@', dot) - dot - 1);
  }
  return {};
}

std::string locale_codeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    codeset = nl_langinfo(CODESET);
  } else {
    codeset = codeset_of_locale_name();
  }
  // Nothing else in the program depends on the locale; leave it as it was.
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

void ensure_chosen() {
  if (!state.chosen) choose_console_encoding();
}

}  // namespace

void choose_console_encoding() {
  if (state.chosen) console_flush();
  // Registered before any converter is opened, so it runs while they are
  // still open.
  if (!state.exit_flush_registered) {
    state.exit_flush_registered = true;
    std::atexit(flush_at_exit);
  }
  state.chosen = true;
  state.out_carry.clear();
  state.err_carry.clear();
  auto setting = get_environment("VELDMOR_CONSOLE");
  bool from_setting = setting && !setting->empty();
  state.codeset = choose_console_codeset(setting, from_setting ? std::string() : locale_codeset());
  if (!state.codeset.empty() && !console_codeset_known(state.codeset)) {
    std::string message = unknown_codeset_message(state.codeset, from_setting);
    state.codeset.clear();
    std::fflush(stdout);
    write_raw(stderr, message);
  }
}

namespace {

// A console that takes Shift-JIS gets the bytes as they are.
bool passes_bytes(const std::string& carry) { return state.codeset.empty() && carry.empty(); }

}  // namespace

void console_out(std::string_view sjis) {
  ensure_chosen();
  if (passes_bytes(state.out_carry)) return write_raw(stdout, sjis);
  write_raw(stdout, sjis_to_console(state.codeset, sjis, state.out_carry, false));
}

void console_err(std::string_view sjis) {
  ensure_chosen();
  std::fflush(stdout);
  if (passes_bytes(state.err_carry)) return write_raw(stderr, sjis);
  write_raw(stderr, sjis_to_console(state.codeset, sjis, state.err_carry, false));
}

void console_flush() {
  finish_pending_output();
  std::fflush(stdout);
  std::fflush(stderr);
}

std::optional<char> console_input_byte() {
  int c = std::getchar();
  if (c == EOF) return std::nullopt;
  return static_cast<char>(c);
}

std::optional<std::string> typed_argument_to_sjis(std::string_view bytes) {
  ensure_chosen();
  if (auto sjis = console_to_sjis(state.codeset, bytes, false)) return sjis;
  if (is_cp932_text(bytes)) return std::string(bytes);
  return std::nullopt;
}

TypedLine read_typed_line(std::size_t max_bytes) {
  ensure_chosen();
  RawLine raw = read_raw_line(raw_line_limit(state.codeset, max_bytes));
  if (raw.ended) return TypedLine{true, std::nullopt};
  return TypedLine{false, console_to_sjis(state.codeset, raw.bytes, raw.cut)};
}

}  // namespace veldmor
