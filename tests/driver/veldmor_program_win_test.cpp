#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/wide_text.h"
#include "support/file_bytes.h"
#include "support/test_support.h"

namespace veldmor {
namespace {

// The usage text holds 会議室 (CP932 89 EF 8B 63 8E BA).
const std::string usage_cp932 = "\x89\xEF\x8B\x63\x8E\xBA";
const std::string usage_utf8 = "\xE4\xBC\x9A\xE8\xAD\xB0\xE5\xAE\xA4";

TEST(WindowsProgram, RedirectedOutputIsCp932UnlessVeldmorConsoleNamesACodeset) {
  struct Case { std::optional<std::string> console; std::string expected; };
  const Case cases[] = {
      {std::nullopt, usage_cp932},
      {"sjis", usage_cp932},
      {"utf-8", usage_utf8},
  };
  for (const auto& c : cases) {
    test::RunOptions options;
    options.env["VELDMOR_CONSOLE"] = c.console;
    test::RunResult r = test::run_program(test::veldmor_binary(), {"-?"}, options);
    EXPECT_EQ(r.exit_code, 1) << c.console.value_or("unset");
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.console.value_or("unset") << ": " << r.out;
  }
}

TEST(WindowsProgram, AnUnknownCodesetIsNamedAndBytesPassUnchanged) {
  test::RunOptions options;
  options.env["VELDMOR_CONSOLE"] = "no-such-codeset";
  test::RunResult r = test::run_program(test::veldmor_binary(), {"-?"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find(usage_cp932), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("cannot convert the console to the codeset \"no-such-codeset\""), std::string::npos) << r.err;
}

TEST(WindowsProgram, InstallationIsFoundThroughAQuotedPathEntry) {
  test::TempDir tmp;
  std::string qorv = tmp / "my qorv";
  test::make_dir(qorv);
  test::make_dir(tmp / "work");
  test::write_bytes(qorv + "/QORV.EXE", "MZ");
  test::write_bytes(qorv + "/QORV.CFG", "");
  for (const std::string& path : {"\"" + qorv + "\"", tmp / "none;\"" + qorv + "\";"}) {
    test::RunOptions options;
    options.cwd = tmp / "work";
    options.env["PATH"] = path;
    test::RunResult r = test::run_program(test::veldmor_binary(), {"-t", "NONE.IDX"}, options);
    EXPECT_EQ(r.exit_code, 0) << path << ": " << r.err;
    EXPECT_NE(r.out.find("Reading QORV.CFG"), std::string::npos) << path << ": " << r.out;
  }
}

TEST(WindowsProgram, ALineBeginningWithCtrlZEndsTheInput) {
  test::TempDir tmp;
  test::make_dir(tmp / "qorv");
  test::make_dir(tmp / "work");
  test::write_bytes(tmp / "qorv/QORV.EXE", "MZ");
  test::write_bytes(tmp / "qorv/QORV.CFG", "");
  const std::string before = test::index_file_bytes({.forum_name = "FABCD", .body = "entries"});
  struct Case { std::string input; std::string forum; };
  const Case cases[] = {
      // After Ctrl-Z every question is answered "no": nothing is stored.
      {"1\n\x1a\ny\nn\ny\n", "FABCD"},
      // A Ctrl-Z inside a line is a byte of the line.
      {"1\nNEW\x1aX\ny\nn\ny\n", "NEW\x1aX"},
  };
  for (const auto& c : cases) {
    test::write_bytes(tmp / "work/A.IDX", before);
    test::RunOptions options;
    options.cwd = tmp / "work";
    options.input = c.input;
    options.env["PATH"] = tmp / "qorv";
    test::RunResult r = test::run_program(test::veldmor_binary(), {"A.IDX"}, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string stored = test::read_bytes(tmp / "work/A.IDX");
    EXPECT_EQ(stored.substr(57, c.forum.size() + 1), c.forum + std::string(1, '\0')) << c.forum;
  }
}

// Starts the program with a wide command line, as Windows gives it, and
// returns its exit code and standard error.
std::pair<DWORD, std::string> run_wide_once(const std::string& binary, const std::wstring& arguments) {
  auto program = cp932_to_wide(binary);
  if (!program) return {255, "no program"};
  std::wstring command_line = L"\"" + *program + L"\" " + arguments;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &sa, 1u << 20)) return {255, "no pipe"};
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = nul;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  BOOL started = ::CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process);
  ::CloseHandle(write_end);
  ::CloseHandle(nul);
  std::string err;
  DWORD code = 255;
  if (started) {
    std::string buffer(4096, '\0');
    DWORD got = 0;
    while (::ReadFile(read_end, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
      err.append(buffer.data(), got);
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(read_end);
  return {code, err};
}

// A loaded wine now and then fails to start a program, which then ends
// with 255 and says nothing; the programs under test never end so. Such a
// start is tried again (three tries in all).
std::pair<DWORD, std::string> run_wide(const std::string& binary, const std::wstring& arguments) {
  auto result = run_wide_once(binary, arguments);
  for (int attempt = 1; attempt < 3 && result.first == 255 && result.second.empty(); ++attempt) {
    ::Sleep(200);
    result = run_wide_once(binary, arguments);
  }
  return result;
}

TEST(WindowsProgram, AnArgumentWithoutAShiftJisFormIsRefusedUnderTheProgramsName) {
  struct Program { std::string binary; std::string refusal; DWORD exit_code; };
  const Program programs[] = {
      {test::veldmor_binary(), "veldmor: argument ", 1},
      {VELDMOR_LZH_BINARY, "veldmor-lzh: argument ", 3},  // its code for a wrong command line
  };
  for (const Program& p : programs) {
    // U+00E9 would become "e" by best fit; U+1F600 has no CP932 form at all.
    for (const std::wstring arg : {L"\u00e9.IDX", L"-t \U0001F600.IDX"}) {
      auto [code, err] = run_wide(p.binary, arg);
      EXPECT_EQ(code, p.exit_code) << p.refusal;
      EXPECT_EQ(err.rfind(p.refusal, 0), 0u) << err;
      EXPECT_NE(err.find("holds characters that Shift-JIS cannot write"), std::string::npos) << err;
    }
  }
  // A name that has one arrives as its CP932 bytes: no such file, but no
  // refusal either (the run ends at the locator here). veldmor's targets
  // are typed: U+301C WAVE DASH, which a terminal sends for 0x8160, is taken
  // as on POSIX; veldmor-lzh takes host names strictly and refuses it.
  for (const std::wstring arg : {L"\u30BD.IDX", L"X\u301C.IDX"}) {
    auto [code, err] = run_wide(test::veldmor_binary(), arg);
    EXPECT_EQ(err.find("cannot write"), std::string::npos) << err;
  }
  auto [code, err] = run_wide(VELDMOR_LZH_BINARY, L"l X\u301C.LZH");
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(err, "veldmor-lzh: argument 2 holds characters that Shift-JIS cannot write\n");
}

}  // namespace
}  // namespace veldmor
