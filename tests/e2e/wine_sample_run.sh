#!/usr/bin/env bash
# Whole runs of the Windows program under wine on the sample installation,
# against the Linux program on a twin of it:
#   tests/e2e/wine_sample_run.sh [linux-build] [windows-build]
# The sample's drive folder is wine's drive S:, and VELDMOR_DRIVES maps the
# suite's C: onto it (C=S:\), as a user does with a copy of an old PC's
# drive. veldmor.exe -t '*.IDX', with veldmor-lzh.exe unpacking and packing
# the archived ones, must leave every index file as the Linux programs do,
# byte for byte, with the same output and exit code. Wine must be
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

# Runs both programs in their sample's log directory with the same
# arguments and standard input; outputs go to $work/<label>.<side>.out/.err.
run_both() {
  local label=$1 input=$2
  shift 2
  set +e
  printf '%s' "$input" | (cd "$work/linux/c/QORV/LOG" &&
    PATH="$work/linux/c/QORV:$linux_build:$PATH" AIR='C:\AIR' VELDMOR_DRIVES="C=$work/linux/c" \
    VELDMOR_CONSOLE=sjis "$linux_build/veldmor" "$@" >"$work/$label.linux.out" 2>"$work/$label.linux.err")
  linux_rc=$?
  printf '%s' "$input" | (cd "$work/win/c/QORV/LOG" &&
    WINEPATH="S:\\QORV;Z:${win_build//\//\\}" AIR='C:\AIR' VELDMOR_DRIVES='C=S:\' VELDMOR_CONSOLE= \
    wine "$win_build/veldmor.exe" "$@" >"$work/$label.win.out" 2>"$work/$label.win.err")
  win_rc=$?
  set -e
  echo "veldmor $*: Linux exit code $linux_rc, Windows exit code $win_rc"
  [ "$win_rc" -eq "$linux_rc" ] || fail "$label: the exit codes differ"
  cmp -s "$work/$label.linux.out" "$work/$label.win.out" ||
    fail "$label: the standard output differs ($work/$label.linux.out, $work/$label.win.out)"
}

# An interactive edit of an archived file (menu item 4, confirmed, nothing
# else, stored), then every file without questions.
run_both edit $'4\ny\nn\ny\n' 'FPROG%5.IDX'
grep -q 'FPROG%5.IDX' "$work/edit.win.out" || fail "the edit did not name FPROG%5.IDX"
run_both auto '' -t '*.IDX'

checked=0
changed=0
for f in "$work/fresh/c/QORV/LOG"/*.IDX; do
  name=$(basename "$f")
  checked=$((checked + 1))
  if [ "$(head -c 5 "$work/linux/c/QORV/LOG/$name" | tail -c 3)" = "-lh" ]; then
    # An archive records when its member was stored: the members are
    # compared, each archive must hold one that decodes.
    for side in linux win; do
      mkdir -p "$work/members/$side/$name"
      "$linux_build/veldmor-lzh" e "$work/$side/c/QORV/LOG/$name" "$work/members/$side/$name/" >/dev/null ||
        fail "$name of the $side run does not decode"
    done
    diff -r "$work/members/linux/$name" "$work/members/win/$name" >/dev/null ||
      fail "$name holds another member after the Windows run than after the Linux run"
  else
    cmp -s "$work/linux/c/QORV/LOG/$name" "$work/win/c/QORV/LOG/$name" ||
      fail "$name differs between the Linux and the Windows run"
  fi
  cmp -s "$f" "$work/win/c/QORV/LOG/$name" || changed=$((changed + 1))
done
[ "$checked" -ge 10 ] || fail "only $checked index files were compared"
[ "$changed" -ge 3 ] || fail "the Windows run changed only $changed index files"

echo "wine whole runs: $checked index files compared ($changed changed), $failures failed"
[ "$failures" -eq 0 ]
