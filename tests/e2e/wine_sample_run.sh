#!/usr/bin/env bash
# Whole runs of the Windows program under wine on the sample installation,
# against the Linux program on a twin of it:
#   tests/e2e/wine_sample_run.sh [linux-build] [windows-build]
# The sample is laid out four ways on wine's drives, as Windows users keep
# it, each with the real folders in AIR and PATH (host paths) while QORV.CFG
# and CRAFT.DAT keep the old PC's C:\QORV\WORK and C:\AIR\KANBAN:
#   copied   a copy of the old disk in C:\qorv-copy\c, VELDMOR_DRIVES=C=C:\qorv-copy\c
#   letters  two letters, VELDMOR_DRIVES=C=D:\pc98\c;D=D:\pc98\d
#   crossed  VELDMOR_DRIVES=C=D:\;D=C:\, another installation's C:\QORV\WORK
#            on wine's C:, and veldmor-lzh.exe started as a program of its own
#   native   the suite really on C:, VELDMOR_DRIVES unset
# In each, an interactive edit of an archived file and veldmor.exe -t '*.IDX'
# (archived and plain files, veldmor-lzh.exe unpacking and packing) must give
# the Linux run's output, error output and exit code, and leave every index
# file (archives: their members) as the Linux run does, byte for byte, with
# nothing left in the work folders. Then a work folder on a letter that the
# map does not hold is refused as on Linux, and nothing is written on that
# drive. Wine must be set up by the caller (WINEPREFIX, a running wineserver).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
linux_build=$(cd "${1:-$top/build}" && pwd)
win_build=$(cd "${2:-$top/build-win}" && pwd)
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix of the tests}"
started=$SECONDS

work=$win_build/e2e
drive_c=$WINEPREFIX/drive_c
rm -rf "$work" "$drive_c/qorv-copy" "$drive_c/QORV" "$drive_c/AIR"
mkdir -p "$work"
sample() { "$linux_build/tools/make_sample" "$1" >/dev/null; }
# Wine's D: for the layouts that use it; E: a drive the map leaves out.
mkdir -p "$work/d" "$work/e"
ln -sfn "$work/d" "$WINEPREFIX/dosdevices/d:"
ln -sfn "$work/e" "$WINEPREFIX/dosdevices/e:"

sample "$work/linux"
sample "$work/fresh"
# copied: the old disk's C: in C:\qorv-copy\c.
sample "$drive_c/qorv-copy"
# letters: D:\pc98\c and an empty D:\pc98\d.
sample "$work/d/pc98"
mkdir -p "$work/d/pc98/d"
# crossed: the old disk's C: is wine's D:; wine's C: holds another
# installation (that of the native layout) whose work folder must stay
# empty; a veldmor-lzh.exe of its own is found first along PATH.
sample "$work/crossed"
mv "$work/crossed/c/QORV" "$work/crossed/c/AIR" "$work/d/"
cp "$win_build/veldmor-lzh.exe" "$work/d/QORV/"
# native: C:\QORV and C:\AIR.
sample "$work/native"
mv "$work/native/c/QORV" "$work/native/c/AIR" "$drive_c/"

win_build_dir=Z:${win_build//\//\\}
declare -A log_dir drives air qorv
log_dir[copied]=$drive_c/qorv-copy/c/QORV/LOG
drives[copied]='C=C:\qorv-copy\c'
air[copied]='C:\qorv-copy\c\AIR'
qorv[copied]='C:\qorv-copy\c\QORV'
log_dir[letters]=$work/d/pc98/c/QORV/LOG
drives[letters]='C=D:\pc98\c;D=D:\pc98\d'
air[letters]='D:\pc98\c\AIR'
qorv[letters]='D:\pc98\c\QORV'
log_dir[crossed]=$work/d/QORV/LOG
drives[crossed]='C=D:\;D=C:\'
air[crossed]='D:\AIR'
qorv[crossed]='D:\QORV'
log_dir[native]=$drive_c/QORV/LOG
drives[native]=
air[native]='C:\AIR'
qorv[native]='C:\QORV'
layouts=(copied letters crossed native)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run_linux LABEL INPUT ARGS...: the Linux programs in the twin's log
# directory; output in $work/LABEL.linux.out/.err, exit code in linux_rc[LABEL].
declare -A linux_rc
run_linux() {
  local label=$1 input=$2
  shift 2
  set +e
  printf '%s' "$input" | (cd "$work/linux/c/QORV/LOG" &&
    PATH="$work/linux/c/QORV:$linux_build:$PATH" AIR='C:\AIR' VELDMOR_DRIVES="C=$work/linux/c" \
    VELDMOR_CONSOLE=sjis "$linux_build/veldmor" "$@" >"$work/$label.linux.out" 2>"$work/$label.linux.err")
  linux_rc[$label]=$?
  set -e
}

# run_win LAYOUT LABEL INPUT ARGS...: veldmor.exe in the layout's log
# folder, compared with the Linux run of LABEL.
run_win() {
  local layout=$1 label=$2 input=$3
  shift 3
  local out=$work/$label.$layout
  set +e
  local -a drive_map=(-u VELDMOR_DRIVES)
  [ -z "${drives[$layout]}" ] || drive_map=("VELDMOR_DRIVES=${drives[$layout]}")
  printf '%s' "$input" | (cd "${log_dir[$layout]}" &&
    env "${drive_map[@]}" WINEPATH="${qorv[$layout]};$win_build_dir" AIR="${air[$layout]}" VELDMOR_CONSOLE= \
    wine "$win_build/veldmor.exe" "$@" >"$out.out" 2>"$out.err")
  local rc=$?
  set -e
  echo "$layout: veldmor $*: Linux exit code ${linux_rc[$label]}, Windows exit code $rc"
  [ "$rc" -eq "${linux_rc[$label]}" ] || fail "$layout $label: the exit codes differ"
  cmp -s "$work/$label.linux.out" "$out.out" ||
    fail "$layout $label: the standard output differs ($work/$label.linux.out, $out.out)"
  # Messages that name a target by its host path differ between the hosts.
  [ "${compare_err:-1}" -eq 0 ] || cmp -s "$work/$label.linux.err" "$out.err" ||
    fail "$layout $label: the error output differs ($work/$label.linux.err, $out.err)"
}

# An interactive edit of an archived file (menu item 4, confirmed, nothing
# else, stored), then every file without questions.
edit_input=$'4\ny\nn\ny\n'
run_linux edit "$edit_input" 'FPROG%5.IDX'
run_linux auto '' -t '*.IDX'
grep -q 'FPROG%5.IDX' "$work/edit.linux.out" || fail "the edit did not name FPROG%5.IDX"

# The files of a log directory, compared with the Linux run's.
compare_logs() {
  local layout=$1 dir=$2
  local checked=0 changed=0 name side
  for f in "$work/fresh/c/QORV/LOG"/*.IDX; do
    name=$(basename "$f")
    checked=$((checked + 1))
    if [ "$(head -c 5 "$work/linux/c/QORV/LOG/$name" | tail -c 3)" = "-lh" ]; then
      # An archive records when its member was stored: the members are
      # compared, each archive must hold one that decodes.
      for side in linux "$layout"; do
        local from=$work/linux/c/QORV/LOG/$name
        [ "$side" = linux ] || from=$dir/$name
        rm -rf "$work/members/$side/$name"
        mkdir -p "$work/members/$side/$name"
        "$linux_build/veldmor-lzh" e "$from" "$work/members/$side/$name/" >/dev/null ||
          fail "$name of the $side run does not decode"
      done
      diff -r "$work/members/linux/$name" "$work/members/$layout/$name" >/dev/null ||
        fail "$layout: $name holds another member than after the Linux run"
    else
      cmp -s "$work/linux/c/QORV/LOG/$name" "$dir/$name" ||
        fail "$layout: $name differs from the Linux run's"
    fi
    cmp -s "$f" "$dir/$name" || changed=$((changed + 1))
  done
  [ "$checked" -ge 10 ] || fail "$layout: only $checked index files were compared"
  [ "$changed" -ge 3 ] || fail "$layout: the Windows run changed only $changed index files"
  echo "$layout: $checked index files compared ($changed changed)"
}

# Nothing but what the sample brought: no working copy, lock, backup or
# temporary left in the folder.
expect_empty() {
  local what=$1 dir=$2 left
  left=$(ls -A "$dir")
  [ -z "$left" ] || fail "$what: $dir holds $(echo $left)"
}

for layout in "${layouts[@]}"; do
  run_win "$layout" edit "$edit_input" 'FPROG%5.IDX'
  if [ "$layout" = crossed ]; then
    expect_empty "crossed, the other installation's work folder" "$drive_c/QORV/WORK"
  fi
  run_win "$layout" auto '' -t '*.IDX'
  compare_logs "$layout" "${log_dir[$layout]}"
  expect_empty "$layout, its work folder" "${log_dir[$layout]}/../WORK"
done
expect_empty "letters, the unmapped D: of the suite" "$work/d/pc98/d"
ls -A "${log_dir[copied]}" | grep -q '^\.' && fail "copied: a hidden file is left in the log folder"

# A target in the real folder is a host path: it is found, not mapped
# again. Both sides have the same files by now.
run_linux listing '' --list -t "$work/linux/c/QORV/LOG/*.IDX"
compare_err=0 run_win copied listing '' --list -t 'C:\qorv-copy\c\QORV\LOG\*.IDX'
[ "$(grep -c 'IDX' "$work/listing.copied.out")" -ge 10 ] || fail "copied: the listing of the real folder lists too little"

# A work folder on a drive the map does not hold (td E:\REALWORK, where wine
# has an E:) is refused as on Linux, before anything is written there.
mkdir -p "$work/e/REALWORK"
for cfg in "$work/linux/c/QORV/QORV.CFG" "$drive_c/qorv-copy/c/QORV/QORV.CFG"; do
  sed -i 's/^td C:\\QORV\\WORK/td E:\\REALWORK/' "$cfg"
  grep -q '^td E:\\REALWORK' "$cfg" || fail "the sample's QORV.CFG has no td line to change"
done
run_linux refused '' -t '*.IDX'
[ "${linux_rc[refused]}" -eq 1 ] || fail "Linux did not refuse an unmapped work folder"
grep -q 'drive E: is not mapped' "$work/refused.linux.err" || fail "Linux did not say that E: is not mapped"
run_win copied refused '' -t '*.IDX'
expect_empty "the unmapped E: drive's folder" "$work/e/REALWORK"

rm -f "$WINEPREFIX/dosdevices/d:" "$WINEPREFIX/dosdevices/e:"
# What failed is kept for a look; what passed leaves wine's C: as it was.
[ "$failures" -ne 0 ] || rm -rf "$drive_c/qorv-copy" "$drive_c/QORV" "$drive_c/AIR"
echo "wine whole runs over ${#layouts[@]} layouts in $((SECONDS - started)) s, $failures failed"
[ "$failures" -eq 0 ]
