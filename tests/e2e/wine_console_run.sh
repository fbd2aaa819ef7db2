#!/usr/bin/env bash
# veldmor.exe on a real console under wine: tmux runs wine in a terminal,
# so that the program meets a console (GetConsoleMode succeeds) and writes
# with WriteConsoleW and reads typed lines with ReadConsoleW. Once with the
# console's code page at 932 and once at 65001 (set by cmd's chcp; the
# program never changes it), the dialogue must show its Japanese texts on
# the UTF-8 terminal, and a forum name typed in Japanese must be stored in
# the archived index file as its Shift-JIS bytes.
#   tests/e2e/wine_console_run.sh [linux-build] [windows-build]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
linux_build=$(cd "${1:-$top/build}" && pwd)
win_build=$(cd "${2:-$top/build-win}" && pwd)
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix of the tests}"

work=$win_build/e2e-console
failures=0

# A tmux server of this script's own, on a socket in a fresh directory:
# its sessions start with this script's environment (WINEPREFIX above all),
# whatever server the user or the machine may already be running.
tmux_dir=$(mktemp -d "${TMPDIR:-/tmp}/veldmor-console.XXXXXX")
tmx() { tmux -u -S "$tmux_dir/socket" -f /dev/null "$@"; }
cleanup() {
  tmx kill-server 2>/dev/null || true
  rm -rf "$tmux_dir"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Waits until the pane shows the text (at most 90 s: wine starts slowly on
# a busy machine, and the wait ends as soon as the text is there).
wait_for() {
  local session=$1 text=$2
  for _ in $(seq 900); do
    tmx capture-pane -p -t "$session" | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  fail "code page $page: the console never showed \"$text\""
  tmx capture-pane -p -t "$session" >&2
  return 1
}

win_dir=Z:${win_build//\//\\}
for page in 932 65001; do
  rm -rf "$work"
  mkdir -p "$work"
  "$linux_build/tools/make_sample" "$work/sample" >/dev/null
  ln -sfn "$work/sample/c" "$WINEPREFIX/dosdevices/s:"
  session=veldmor-console-$$-$page
  tmx kill-session -t "$session" 2>/dev/null || true
  tmx new-session -d -s "$session" -x 100 -y 50 -c "$work/sample/c/QORV/LOG" \
    "env LC_ALL=C.UTF-8 WINEPATH='S:\\QORV;$win_dir' AIR='C:\\AIR' VELDMOR_DRIVES='C=S:\\' \
       wine cmd /c 'chcp $page >nul & $win_dir\\veldmor.exe FTABI_3.IDX'; echo EXIT=\$?; sleep 60"
  ok=yes
  wait_for "$session" "項目番号(0-4) >" || ok=no
  if [ $ok = yes ]; then
    tmx send-keys -t "$session" '1' Enter
    wait_for "$session" "フォーラム名 =" || ok=no
  fi
  if [ $ok = yes ]; then
    # U+301C WAVE DASH, as terminals send it, is stored as CP932's tilde
    # (0x81 0x60, read back as U+FF5E).
    tmx send-keys -t "$session" '旅行〜' Enter
    wait_for "$session" "フォーラム名を次の様に変更します。: 旅行～" || ok=no
  fi
  if [ $ok = yes ]; then
    tmx send-keys -t "$session" 'y' Enter
    tmx send-keys -t "$session" '0' Enter
    wait_for "$session" "この内容でインデックスファイルを修正して良いですか？" || ok=no
  fi
  if [ $ok = yes ]; then
    tmx send-keys -t "$session" 'y' Enter
    wait_for "$session" "EXIT=0" || ok=no
  fi
  tmx kill-session -t "$session" 2>/dev/null || true
  if [ $ok = yes ]; then
    rm -rf "$work/member"
    mkdir -p "$work/member"
    "$linux_build/veldmor-lzh" e "$work/sample/c/QORV/LOG/FTABI_3.IDX" "$work/member/" >/dev/null ||
      fail "code page $page: the stored FTABI_3.IDX does not decode"
    # The forum name field at offset 57: 旅行～ in Shift-JIS, then a NUL.
    forum=$(od -An -tx1 -j57 -N7 "$work/member/QORVIND.\$\$\$" | tr -d ' \n')
    [ "$forum" = "97b78d73816000" ] || fail "code page $page: the forum name was stored as $forum"
  fi
done
rm -f "$WINEPREFIX/dosdevices/s:"

# Ctrl-C on the console: held while a step must not be cut, it ends the
# program when the hold ends (exit status 0xC000013A, of which the shell
# sees the low byte, 58); not held, it ends the program at once.
session=veldmor-stop-$$
tmx kill-session -t "$session" 2>/dev/null || true
tmx new-session -d -s "$session" -x 100 -y 20 \
  "wine '$win_build/veldmor_stop_hold.exe'; echo FREE=\$?; wine '$win_build/veldmor_stop_hold.exe' hold; echo HELD=\$?; sleep 60"
page=stop
if wait_for "$session" "HELD="; then
  screen=$(tmx capture-pane -p -t "$session")
  grep -q '^FREE=' <<<"$screen" && ! grep -q '^held$' <<<"$(sed '/^FREE=/q' <<<"$screen")" ||
    fail "Ctrl-C without a hold did not end the program at once: $screen"
  grep -q '^HELD=58$' <<<"$screen" && grep -q '^held$' <<<"$screen" && ! grep -q 'not stopped' <<<"$screen" ||
    fail "a held Ctrl-C did not end the program at the release: $screen"
fi
tmx kill-session -t "$session" 2>/dev/null || true

echo "wine console runs: code pages 932 and 65001, a held Ctrl-C, $failures failed"
[ "$failures" -eq 0 ]
