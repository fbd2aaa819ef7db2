// The console on Windows. On a real console (GetConsoleMode succeeds) text
// is written with WriteConsoleW and read with ReadConsoleW, converted from
// and to CP932 whatever the console's code page; the code page is never
// changed. Redirected, VELDMOR_CONSOLE decides; unset, CP932 bytes pass
// unchanged, the Windows convention for Japanese text in files and pipes.
#include "platform/console.h"

#include <cstdlib>
#include <limits>
#include <windows.h>

#include "platform/console_encoding.h"
#include "platform/environment.h"
#include "platform/wide_text.h"

namespace veldmor {

namespace {

constexpr std::size_t out_buffer_bytes = 8192;
constexpr std::size_t in_buffer_bytes = 4096;
constexpr DWORD console_chunk_chars = 4096;
// Room past `max_bytes` typed characters (each gives at least one Shift-JIS
// byte) for what is cut afterwards.
constexpr std::size_t console_slack_chars = 16;
constexpr char ctrl_z = '\x1a';

struct Stream {
  DWORD which = 0;  // STD_OUTPUT_HANDLE, ...
  HANDLE handle = nullptr;
  bool is_console = false;
  std::string carry;  // a lead byte that ended the last write
};

struct ConsoleState {
  bool chosen = false;
  bool exit_flush_registered = false;
  std::string codeset;  // redirected streams; empty: bytes pass unchanged
  Stream out, err, in;
  std::string out_buffer;       // redirected standard output, not yet written
  std::string in_buffer;        // redirected standard input, read ahead
  std::size_t in_position = 0;
  bool in_ended = false;
};

ConsoleState state;

// The stream's handle as the process has it now (a standard handle may be
// replaced while the program runs); whether it is a console is asked again
// only when it changed.
Stream& current(Stream& stream) {
  HANDLE h = ::GetStdHandle(stream.which);
  if (h != stream.handle) {
    stream.handle = h;
    DWORD mode = 0;
    stream.is_console = h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
  }
  return stream;
}

Stream open_stream(DWORD which) {
  Stream stream;
  stream.which = which;
  stream.handle = INVALID_HANDLE_VALUE;
  current(stream);
  return stream;
}

void write_bytes(HANDLE h, std::string_view bytes) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD wrote = 0;
    if (!::WriteFile(h, bytes.data(), ask, &wrote, nullptr) || wrote == 0) return;
    bytes.remove_prefix(wrote);
  }
}

void write_console(HANDLE h, std::wstring_view text) {
  while (!text.empty()) {
    DWORD ask = static_cast<DWORD>(std::min<std::size_t>(text.size(), console_chunk_chars));
    DWORD wrote = 0;
    if (!::WriteConsoleW(h, text.data(), ask, &wrote, nullptr) || wrote == 0) return;
    text.remove_prefix(wrote);
  }
}

void flush_out_buffer() {
  if (state.out_buffer.empty()) return;
  write_bytes(current(state.out).handle, state.out_buffer);
  state.out_buffer.clear();
}

// Writes Shift-JIS text to the stream; redirected standard output is
// buffered.
void put(Stream& stream, std::string_view sjis, bool finish) {
  current(stream);
  if (stream.is_console) {
    write_console(stream.handle, cp932_to_wide_shown(sjis, stream.carry, finish));
    return;
  }
  std::string bytes = sjis_to_console(state.codeset, sjis, stream.carry, finish);
  if (&stream == &state.out) {
    state.out_buffer += bytes;
    if (state.out_buffer.size() >= out_buffer_bytes) flush_out_buffer();
  } else {
    write_bytes(stream.handle, bytes);
  }
}

void flush_at_exit() { console_flush(); }

void ensure_chosen() {
  if (!state.chosen) choose_console_encoding();
}

enum class RawRead { Line, EndOfInput };

// A typed line from the console in UTF-16, at most `limit` characters kept.
RawRead read_console(std::wstring& wide, std::size_t limit, bool& cut) {
  std::wstring chunk(console_chunk_chars, L'\0');
  bool any = false;
  for (;;) {
    DWORD got = 0;
    if (!::ReadConsoleW(state.in.handle, chunk.data(), console_chunk_chars, &got, nullptr) || got == 0) {
      break;
    }
    any = true;
    std::wstring_view piece(chunk.data(), got);
    std::size_t end = piece.find(L'\n');
    std::wstring_view kept = piece.substr(0, end);
    std::size_t room = limit > wide.size() ? limit - wide.size() : 0;
    if (kept.size() > room) cut = true;
    wide += kept.substr(0, std::min(room, kept.size()));
    if (end != std::wstring_view::npos) break;
  }
  if (!any) return RawRead::EndOfInput;
  if (!wide.empty() && wide.back() == L'\r') wide.pop_back();
  // A surrogate cut in half goes with the cut.
  if (cut && !wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
  return RawRead::Line;
}

}  // namespace

void choose_console_encoding() {
  if (state.chosen) console_flush();
  if (!state.exit_flush_registered) {
    state.exit_flush_registered = true;
    std::atexit(flush_at_exit);
  }
  state.chosen = true;
  state.out = open_stream(STD_OUTPUT_HANDLE);
  state.err = open_stream(STD_ERROR_HANDLE);
  state.in = open_stream(STD_INPUT_HANDLE);
  auto setting = get_environment("VELDMOR_CONSOLE");
  state.codeset = choose_console_codeset(setting, {});
  if (!state.codeset.empty() && !console_codeset_known(state.codeset)) {
    std::string message = unknown_codeset_message(state.codeset, true);
    state.codeset.clear();
    flush_out_buffer();
    put(state.err, message, false);
  }
}

void console_out(std::string_view sjis) {
  ensure_chosen();
  put(state.out, sjis, false);
}

void console_err(std::string_view sjis) {
  ensure_chosen();
  flush_out_buffer();
  put(state.err, sjis, false);
}

void console_flush() {
  if (!state.chosen) return;
  if (!state.out.carry.empty()) put(state.out, {}, true);
  if (!state.err.carry.empty()) put(state.err, {}, true);
  flush_out_buffer();
}

// One byte of redirected standard input, or none at its end.
std::optional<char> console_input_byte() {
  if (state.in_position == state.in_buffer.size()) {
    if (state.in_ended) return std::nullopt;
    state.in_buffer.assign(in_buffer_bytes, '\0');
    state.in_position = 0;
    DWORD got = 0;
    HANDLE h = current(state.in).handle;
    bool ok = h != nullptr && h != INVALID_HANDLE_VALUE &&
              ::ReadFile(h, state.in_buffer.data(), static_cast<DWORD>(in_buffer_bytes), &got, nullptr);
    state.in_buffer.resize(ok ? got : 0);
    if (state.in_buffer.empty()) {
      state.in_ended = true;
      return std::nullopt;
    }
  }
  return state.in_buffer[state.in_position++];
}

TypedLine read_typed_line(std::size_t max_bytes) {
  ensure_chosen();
  if (current(state.in).is_console) {
    // Each typed character gives at least one Shift-JIS byte.
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    std::size_t limit = max_bytes > most - console_slack_chars ? most : max_bytes + console_slack_chars;
    std::wstring wide;
    bool cut = false;
    if (read_console(wide, limit, cut) == RawRead::EndOfInput) return TypedLine{true, std::nullopt};
    if (!wide.empty() && wide.front() == L'\x1a') return TypedLine{true, std::nullopt};
    return TypedLine{false, wide_to_cp932_typed(wide)};
  }
  RawLine raw = read_raw_line(raw_line_limit(state.codeset, max_bytes));
  if (raw.ended || (!raw.bytes.empty() && raw.bytes.front() == ctrl_z)) return TypedLine{true, std::nullopt};
  return TypedLine{false, console_to_sjis(state.codeset, raw.bytes, raw.cut)};
}

}  // namespace veldmor
