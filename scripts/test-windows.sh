#!/usr/bin/env bash
# The Windows leg of the test command: cross-builds veldmor.exe with
# mingw-w64 into build-win/, runs the tests under wine (once with a Western
# and once with a Japanese system code page) and the whole runs against the
# Linux build in build/ (scripts/test.sh builds it first).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
jobs=$(nproc 2>/dev/null || echo 2)

# A Japanese locale of our own, from which wine takes code page 932.
if [ ! -d build-win/locale/ja_JP.UTF-8 ]; then
  mkdir -p build-win/locale
  localedef -i ja_JP -f UTF-8 build-win/locale/ja_JP.UTF-8
fi

# A private wine prefix. Wine's background processes get their standard
# streams on /dev/null, so that they cannot hold ctest's output open; the
# server is started before the tests and stopped after them.
export WINEPREFIX=$top/build-win/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
stop_wineserver() { wineserver -k </dev/null >/dev/null 2>&1 || true; }
trap stop_wineserver EXIT
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
# The first wine program sets the prefix up and starts wine's services,
# which stay with the persistent server. That takes several seconds, mostly
# of one processor: it runs while the programs build (whose links leave a
# processor idle).
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 &
prefix_setup=$!

cmake -S . -B build-win "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win -j "$jobs"
wait "$prefix_setup" || true

# The shards of both code pages side by side: they mostly wait for the
# programs they start.
ctest --test-dir build-win --output-on-failure -j $((jobs * 2))
tests/e2e/wine_sample_run.sh build build-win </dev/null
tests/e2e/wine_console_run.sh build build-win </dev/null

# The zip, and its programs started from where a user unpacks them.
zip_file=$(scripts/package-windows.sh)
rm -rf build-win/unpacked
mkdir -p build-win/unpacked
(cd build-win/unpacked && unzip -q "../${zip_file#build-win/}")
set +e
usage=$(wine build-win/unpacked/veldmor-*-win64/veldmor.exe -? </dev/null 2>&1)
usage_rc=$?
set -e
if [ "$usage_rc" -ne 1 ] || ! grep -q 'usage: VELDMOR' <<<"$usage"; then
  echo "FAIL: the packaged veldmor.exe -? gave exit code $usage_rc" >&2
  exit 1
fi
echo "packaged: $zip_file"
