#!/usr/bin/env bash
# Whole runs of the Windows program under wine on the sample installation,
# against the Linux program on a twin of it:
#   tests/e2e/wine_sample_run.sh [linux-build] [windows-build]
# The sample's drive folder is wine's drive S:, and VELDMOR_DRIVES maps the
# suite's C: onto it (C=S:\), as a user does with a copy of an old PC's
# drive. veldmor.exe -t '*.IDX' must leave every plain index file as the
# Linux program does, byte for byte, with the same exit code. Wine must be
# set up by the caller (WINEPREFIX, a running wineserver).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
linux_build=$(cd "${1:-$top/build}" && pwd)
win_build=$(cd "${2:-$top/build-win}" && pwd)
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix of the tests}"

work=$win_build/e2e
rm -rf "$work"
mkdir -p "$work"
"$linux_build/tools/make_sample" "$work/linux" >/dev/null
"$linux_build/tools/make_sample" "$work/win" >/dev/null
"$linux_build/tools/make_sample" "$work/fresh" >/dev/null
ln -sfn "$work/win/c" "$WINEPREFIX/dosdevices/s:"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The archiver commands of the sample's QORV.CFG are Linux programs: both
# runs keep their index files plain ("im 0"); the archived ones are then no
# index files to either program and must be left alone.
for site in linux win fresh; do
  LC_ALL=C sed -i 's/^im 2/im 0/' "$work/$site/c/QORV/QORV.CFG"
done

set +e
(cd "$work/linux/c/QORV/LOG" &&
  PATH="$work/linux/c/QORV:$top/tools:$PATH" AIR='C:\AIR' VELDMOR_DRIVES="C=$work/linux/c" \
  VELDMOR_CONSOLE=sjis "$linux_build/veldmor" -t '*.IDX' >"$work/linux.out" 2>"$work/linux.err")
linux_rc=$?
(cd "$work/win/c/QORV/LOG" &&
  WINEPATH='S:\QORV' AIR='C:\AIR' VELDMOR_DRIVES='C=S:\' VELDMOR_CONSOLE= \
  wine "$win_build/veldmor.exe" -t '*.IDX' >"$work/win.out" 2>"$work/win.err" </dev/null)
win_rc=$?
set -e

echo "veldmor -t: Linux exit code $linux_rc, Windows exit code $win_rc"
[ "$win_rc" -eq "$linux_rc" ] || fail "the exit codes differ"
cmp -s "$work/linux.out" "$work/win.out" || fail "the standard output differs (linux.out, win.out in $work)"
checked=0
changed=0
for f in "$work/fresh/c/QORV/LOG"/*.IDX; do
  name=$(basename "$f")
  checked=$((checked + 1))
  cmp -s "$work/linux/c/QORV/LOG/$name" "$work/win/c/QORV/LOG/$name" ||
    fail "$name differs between the Linux and the Windows run"
  cmp -s "$f" "$work/win/c/QORV/LOG/$name" || changed=$((changed + 1))
done
[ "$checked" -ge 10 ] || fail "only $checked index files were compared"
[ "$changed" -ge 3 ] || fail "the Windows run changed only $changed index files"

echo "wine whole runs: $checked index files compared ($changed changed), $failures failed"
[ "$failures" -eq 0 ]
