#!/usr/bin/env bash
# Makes build-win/veldmor-<version>-win64.zip from the Windows build in
# build-win/ (scripts/test-windows.sh builds it): the two programs, the
# README for Windows users and the manual page as text, with CR LF line
# ends. The README is plain ASCII, which every console and editor shows
# right. The manual, which holds Japanese, comes twice: veldmor.txt in
# UTF-8 with a byte order mark (Notepad and other editors, PowerShell, a
# console at code page 65001) and veldmor-932.txt in Shift-JIS (CP932) for
# "type" or "more" in a console at code page 932. Its examples are those
# for cmd.exe (doc/windows-examples.man), and its hyphens are ASCII, so
# that an option copied from it is one the program knows.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n 's/^project(veldmor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package-windows: no version in CMakeLists.txt" >&2; exit 1; }
for program in veldmor.exe veldmor-lzh.exe; do
  [ -f "build-win/$program" ] || { echo "package-windows: build-win/$program is missing (scripts/test-windows.sh builds it)" >&2; exit 1; }
done

name=veldmor-$version-win64
stage=build-win/package/$name
rm -rf build-win/package "build-win/$name.zip"
mkdir -p "$stage"
cp build-win/veldmor.exe build-win/veldmor-lzh.exe "$stage/"
x86_64-w64-mingw32-strip "$stage/veldmor.exe" "$stage/veldmor-lzh.exe"
if LC_ALL=C grep -q -P '[^\x00-\x7F]' doc/windows-readme.txt; then
  echo "package-windows: doc/windows-readme.txt must be plain ASCII" >&2
  exit 1
fi
sed 's/$/\r/' doc/windows-readme.txt >"$stage/README.txt"

# The manual for Windows: its EXAMPLES section replaced by the cmd.exe one,
# and the quoted patterns of the text written as cmd.exe takes them.
[ "$(grep -c '^\.SH EXAMPLES' doc/veldmor.1)" = 1 ] || { echo "package-windows: no EXAMPLES section in doc/veldmor.1" >&2; exit 1; }
manual=build-win/package/veldmor-windows.1
sed -e '/^\.SH EXAMPLES/,/^\.SH /{/^\.SH EXAMPLES/r doc/windows-examples.man' -e '/^\.SH [^E]/!d' -e '}' \
    -e 's/\\(aq\([^\\ ]*\*[^\\ ]*\)\\(aq/\1/g' doc/veldmor.1 >"$manual"
grep -q 'findstr' "$manual" || { echo "package-windows: the Windows examples did not go in" >&2; exit 1; }
if grep -q '\\(aq\*' "$manual"; then
  echo "package-windows: a quoted pattern is left in the Windows manual" >&2
  exit 1
fi
text=build-win/package/veldmor-utf8.txt
LC_ALL=C.UTF-8 groff -man -rHY=0 -Tutf8 -P-c -P-b -P-u "$manual" 2>/dev/null | LC_ALL=C sed -e 's/\xE2\x80\x90/-/g' -e 's/\xE2\x88\x92/-/g' >"$text"
[ -s "$text" ] || { echo "package-windows: the manual page did not format" >&2; exit 1; }
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$text"; } >"$stage/veldmor.txt"
# Every character must have a Shift-JIS form: iconv fails otherwise.
if ! iconv -f UTF-8 -t CP932 "$text" | sed 's/$/\r/' >"$stage/veldmor-932.txt"; then
  echo "package-windows: the manual has characters without a Shift-JIS form" >&2
  exit 1
fi
# Both copies read back as the same text.
if ! iconv -f CP932 -t UTF-8 "$stage/veldmor-932.txt" | cmp -s - <(tail -c +4 "$stage/veldmor.txt"); then
  echo "package-windows: the two copies of the manual differ" >&2
  exit 1
fi
(cd build-win/package && zip -q -X -r "../$name.zip" "$name")
echo "build-win/$name.zip"
