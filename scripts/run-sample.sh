#!/usr/bin/env bash
# Builds VELDMOR, writes a fresh sample QORV installation under build/sample
# and runs veldmor on its index files in the sample's log directory:
#
#   scripts/run-sample.sh               veldmor '*.IDX', interactively
#   scripts/run-sample.sh -t            veldmor -t '*.IDX'
#   scripts/run-sample.sh FTABI_3.IDX   veldmor FTABI_3.IDX
#
# Answers are read from standard input, so they may come from a pipe too.
# Everything it writes stays under build/.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
sample=$top/build/sample

case $sample in
  *';'* | *'='*)
    echo "run-sample: the path $sample holds ';' or '=', which VELDMOR_DRIVES cannot express" >&2
    exit 1 ;;
esac

# Neither the package installation nor the build may eat answers meant for
# veldmor.
scripts/install-deps.sh </dev/null

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
mkdir -p build
build_log=build/run-sample-build.log
if ! { cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target veldmor veldmor-lzh make_sample; } \
     </dev/null >"$build_log" 2>&1; then
  cat "$build_log" >&2
  echo "run-sample: the build failed (log: $build_log)" >&2
  exit 1
fi

build/tools/make_sample "$sample" >/dev/null </dev/null

# The sample's QORV.CFG and CRAFT.DAT name drive C:; QORV.EXE and the
# archiver veldmor-lzh (in build/) are found along PATH; the console follows
# the locale.
export PATH="$sample/c/QORV:$top/build:$PATH"
export AIR='C:\AIR'
export VELDMOR_DRIVES="C=$sample/c"
unset VELDMOR_CONSOLE
if [ "$(locale charmap 2>/dev/null)" = "ANSI_X3.4-1968" ]; then
  # No locale chosen: a terminal today is most likely UTF-8.
  export LC_ALL=C.UTF-8
fi

# veldmor searches the files itself, so the pattern is passed as written.
args=("$@")
has_target=no
for arg in "$@"; do
  case $arg in -* | / | /?) ;; *) has_target=yes ;; esac
done
[ "$has_target" = yes ] || args+=('*.IDX')

echo "Try menu item 4 to take a file's room title from its signboard file (0 ends the file); FPROG%5.IDX has all three fields wrong."
echo "Try scripts/run-sample.sh -t to fill every title from the signboard files without questions."

cd "$sample/c/QORV/LOG"
exec "$top/build/veldmor" "${args[@]}"
