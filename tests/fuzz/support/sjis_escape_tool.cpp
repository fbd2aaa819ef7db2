// Build tool of the fuzz configuration. clang cannot compile to a CP932
// execution character set, so every *_texts.cpp is rewritten for it: each
// run of non-ASCII UTF-8 bytes becomes its CP932 bytes written as octal
// escapes ("\225\134"), which any compiler reads as exactly those bytes.
// A CP932 trail byte 0x5C thus never reaches the lexer as a backslash.
//
//   sjis_escape_tool INPUT OUTPUT
#include <cerrno>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool to_cp932(const std::string& utf8, std::string& out) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = utf8;
  out.assign(in.size() * 2 + 8, '\0');
  char* inp = in.data();
  std::size_t in_left = in.size();
  char* outp = out.data();
  std::size_t out_left = out.size();
  std::size_t rc = iconv(cd, &inp, &in_left, &outp, &out_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || in_left != 0) return false;
  out.resize(out.size() - out_left);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: sjis_escape_tool INPUT OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string src = ss.str();

  std::string result;
  std::size_t i = 0;
  while (i < src.size()) {
    auto c = static_cast<unsigned char>(src[i]);
    if (c < 0x80) {
      result.push_back(src[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < src.size() && static_cast<unsigned char>(src[end]) >= 0x80) ++end;
    std::string cp932;
    if (!to_cp932(src.substr(i, end - i), cp932)) {
      std::cerr << argv[1] << ": text at byte " << i << " is not UTF-8 of CP932 characters\n";
      return 1;
    }
    for (char b : cp932) {
      auto v = static_cast<unsigned char>(b);
      result.push_back('\\');
      result.push_back(static_cast<char>('0' + (v >> 6)));
      result.push_back(static_cast<char>('0' + ((v >> 3) & 7)));
      result.push_back(static_cast<char>('0' + (v & 7)));
    }
    i = end;
  }

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << result;
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
