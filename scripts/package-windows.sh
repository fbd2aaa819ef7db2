#!/usr/bin/env bash
# Makes build-win/veldmor-<version>-win64.zip from the Windows build in
# build-win/ (scripts/test-windows.sh builds it): the two programs, the
# README for Windows users and the manual page as text, with CR LF line
# ends.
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
sed 's/$/\r/' doc/windows-readme.txt >"$stage/README.txt"
LC_ALL=C.UTF-8 groff -man -Tutf8 -P-c -P-b -P-u doc/veldmor.1 2>/dev/null | sed 's/$/\r/' >"$stage/veldmor.txt"
[ -s "$stage/veldmor.txt" ] || { echo "package-windows: the manual page did not format" >&2; exit 1; }
(cd build-win/package && zip -q -X -r "../$name.zip" "$name")
echo "build-win/$name.zip"
