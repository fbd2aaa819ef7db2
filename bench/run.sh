#!/usr/bin/env bash
# The batch-run benchmark. Builds VELDMOR and the benchmark programs in
# build/bench, generates N plain index files (N = 100, 1,000, 10,000) with
# their installation, CRAFT.DAT and signboard files under build/bench/data,
# and times:
#   - `veldmor -t '*.IDX'` over each set, against the floor program, which
#     does only the file operations the run needs;
#   - the configuration load alone, on a QORV.CFG of 10,000 lines;
#   - the interactive path: one file, the answers on standard input;
#   - the listing (--list, --list -t) over the largest set.
# Every figure is the median of BENCH_RUNS runs (default 7) after one
# warm-up run. The table goes to standard output and build/bench/results.md.
#
#   bench/run.sh                     everything
#   BENCH_SIZES="100 1000" bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/bench
data=$build/data
runs=${BENCH_RUNS:-7}
sizes=${BENCH_SIZES:-"100 1000 10000"}

scripts/install-deps.sh --tests
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELDMOR_TESTS=OFF -DVELDMOR_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

veldmor=$build/veldmor
measure=$build/bench_measure
floor=$build/bench_floor

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs a command once under bench_measure in directory $1 and appends
# "wall_ms maxrss_kb" to file $2; stops the benchmark when it fails.
# Standard output is dropped; standard input is $stdin_file. When $set_env
# names a data set, the command runs in VELDMOR's environment for it: the
# installation first on PATH, drive C: mapped to the set, CRAFT.DAT in
# C:\AIR (it names C:\SIGN as the signboard directory), console bytes
# passed through.
stdin_file=/dev/null
set_env=
run_once() {
  local dir=$1 out=$2
  shift 2
  local result
  result=$(
    cd "$dir"
    if [ -n "$set_env" ]; then
      export PATH="$set_env/QORV:$PATH" AIR='C:\AIR' VELDMOR_DRIVES="C=$set_env" VELDMOR_CONSOLE=sjis
    fi
    "$measure" --stdin "$stdin_file" -- "$@"
  )
  read -r wall _user _sys rss code <<<"$result"
  if [ "$code" != 0 ]; then
    echo "bench: '$*' ended with exit code $code" >&2
    exit 1
  fi
  echo "$wall $rss" >>"$out"
}
run_veldmor() { set_env=$1; shift; run_once "$@"; set_env=; }

headers_sum() { for f in "$1"/LOG/*.IDX; do head -c 110 "$f"; done | md5sum | cut -d' ' -f1; }

declare -A v_ms f_ms v_rss
for n in $sizes; do
  set_dir=$data/n$n
  echo "bench: N = $n" >&2
  "$build/bench_generate" set "$set_dir" "$n"
  tmp=$build/times
  rm -rf "$tmp" && mkdir -p "$tmp"

  # Warm-up, and a check that VELDMOR wrote what the floor writes: the
  # floor's run over VELDMOR's result must leave every header as it is.
  run_veldmor "$set_dir" "$set_dir/LOG" /dev/null "$veldmor" -t '*.IDX'
  after_veldmor=$(headers_sum "$set_dir")
  run_once "$set_dir/LOG" /dev/null "$floor" "$set_dir/AIR/CRAFT.DAT" "$set_dir/SIGN" "$set_dir/LOG"
  if [ "$after_veldmor" != "$(headers_sum "$set_dir")" ]; then
    echo "bench: VELDMOR's headers differ from the floor's at N = $n" >&2
    exit 1
  fi

  for _ in $(seq "$runs"); do
    run_veldmor "$set_dir" "$set_dir/LOG" "$tmp/veldmor" "$veldmor" -t '*.IDX'
    run_once "$set_dir/LOG" "$tmp/floor" "$floor" "$set_dir/AIR/CRAFT.DAT" "$set_dir/SIGN" "$set_dir/LOG"
  done
  v_ms[$n]=$(cut -d' ' -f1 "$tmp/veldmor" | median)
  v_rss[$n]=$(cut -d' ' -f2 "$tmp/veldmor" | median)
  f_ms[$n]=$(cut -d' ' -f1 "$tmp/floor" | median)
done

# The listing over the largest set, without and with the preview of -t. It
# reads what the -t run reads and writes nothing, so it should cost no more
# than that run. Checked first: one line per file, and every header as the
# -t run left it.
for n in $sizes; do n_list=$n; done
set_dir=$data/n$n_list
rm -f "$build/times/list" "$build/times/list_t"
headers_before=$(headers_sum "$set_dir")
listed=$(
  cd "$set_dir/LOG"
  export PATH="$set_dir/QORV:$PATH" AIR='C:\AIR' VELDMOR_DRIVES="C=$set_dir" VELDMOR_CONSOLE=sjis
  "$veldmor" --list -t '*.IDX' </dev/null | grep -c "$(printf '\t')"
)
if [ "$listed" != "$n_list" ] || [ "$headers_before" != "$(headers_sum "$set_dir")" ]; then
  echo "bench: the listing gave $listed lines for $n_list files, or changed a header" >&2
  exit 1
fi
for _ in $(seq "$runs"); do
  run_veldmor "$set_dir" "$set_dir/LOG" "$build/times/list" "$veldmor" --list '*.IDX'
  run_veldmor "$set_dir" "$set_dir/LOG" "$build/times/list_t" "$veldmor" --list -t '*.IDX'
done
l_ms=$(cut -d' ' -f1 "$build/times/list" | median)
lt_ms=$(cut -d' ' -f1 "$build/times/list_t" | median)
lt_rss=$(cut -d' ' -f2 "$build/times/list_t" | median)

# The interactive path, on a set of one file: item 4, take the title,
# change nothing else, write. The warm-up run must leave the header the
# floor writes, as above.
set_dir=$data/n1
"$build/bench_generate" set "$set_dir" 1
files=("$set_dir"/LOG/*.IDX)
one=$(basename "${files[0]}")
stdin_file=$build/answers.txt
printf '4\ny\nn\ny\n' >"$stdin_file"
rm -f "$build/times/interactive" "$build/times/floor1"
run_veldmor "$set_dir" "$set_dir/LOG" /dev/null "$veldmor" "$one"
after_veldmor=$(headers_sum "$set_dir")
run_once "$set_dir/LOG" /dev/null "$floor" "$set_dir/AIR/CRAFT.DAT" "$set_dir/SIGN" "$set_dir/LOG" "$one"
if [ "$after_veldmor" != "$(headers_sum "$set_dir")" ]; then
  echo "bench: the interactive run did not write the signboard's title" >&2
  exit 1
fi
for _ in $(seq "$runs"); do
  run_veldmor "$set_dir" "$set_dir/LOG" "$build/times/interactive" "$veldmor" "$one"
  run_once "$set_dir/LOG" "$build/times/floor1" "$floor" "$set_dir/AIR/CRAFT.DAT" "$set_dir/SIGN" "$set_dir/LOG" "$one"
done
stdin_file=/dev/null
i_ms=$(cut -d' ' -f1 "$build/times/interactive" | median)
i_rss=$(cut -d' ' -f2 "$build/times/interactive" | median)
i_floor=$(cut -d' ' -f1 "$build/times/floor1" | median)

# The configuration load alone.
"$build/bench_generate" config "$data/QORV10000.CFG" 10000
read -r cfg_lines cfg_text_ms cfg_file_ms <<<"$("$build/bench_config_load" "$data/QORV10000.CFG" 31)"

{
  echo "| N files | veldmor -t (ms) | floor (ms) | veldmor / floor | per file (µs) | peak RSS (MB) |"
  echo "|---:|---:|---:|---:|---:|---:|"
  for n in $sizes; do
    awk -v n="$n" -v v="${v_ms[$n]}" -v f="${f_ms[$n]}" -v r="${v_rss[$n]}" 'BEGIN {
      printf "| %d | %.1f | %.1f | %.2f | %.1f | %.1f |\n", n, v, f, v / f, v * 1000 / n, r / 1024 }'
  done
  echo
  set -- $sizes
  if [ $# -ge 3 ]; then
    awk -v n1="$1" -v n2="$2" -v n3="$3" -v t1="${v_ms[$1]}" -v t2="${v_ms[$2]}" -v t3="${v_ms[$3]}" \
        -v f3="${f_ms[$3]}" -v r3="${v_rss[$3]}" -v c="$cfg_text_ms" 'BEGIN {
      m1 = (t2 - t1) * 1000 / (n2 - n1); m2 = (t3 - t2) * 1000 / (n3 - n2)
      printf "| target | measured | limit | |\n|---|---:|---:|---|\n"
      printf "| marginal time per file, %d→%d vs %d→%d | %.1f vs %.1f µs = %.2f× | 1.2× | %s |\n",
        n2, n3, n1, n2, m2, m1, m2 / m1, (m2 / m1 <= 1.2 ? "met" : "MISSED")
      printf "| veldmor / floor at N = %d | %.2f× | 1.5× | %s |\n", n3, t3 / f3, (t3 / f3 <= 1.5 ? "met" : "MISSED")
      printf "| peak RSS at N = %d | %.1f MB | 16 MB | %s |\n", n3, r3 / 1024, (r3 < 16 * 1024 ? "met" : "MISSED")
      printf "| 10,000-line QORV.CFG, six passes | %.2f ms | 20 ms | %s |\n", c, (c < 20 ? "met" : "MISSED") }'
    echo
  fi
  echo "| other path | median |"
  echo "|---|---:|"
  echo "| configuration load, $cfg_lines lines, text in memory (load_suite_config_text) | $cfg_text_ms ms |"
  echo "| configuration load, $cfg_lines lines, from the file (load_suite_config) | $cfg_file_ms ms |"
  awk -v n="$n_list" -v l="$l_ms" -v lt="$lt_ms" -v r="$lt_rss" -v v="${v_ms[$n_list]}" 'BEGIN {
    printf "| listing, %d files, --list | %.1f ms (%.2f× veldmor -t) |\n", n, l, l / v
    printf "| listing with the preview of -t, %d files, --list -t | %.1f ms (%.2f× veldmor -t), peak RSS %.1f MB |\n", n, lt, lt / v, r / 1024 }'
  awk -v t="$i_ms" -v f="$i_floor" -v r="$i_rss" 'BEGIN {
    printf "| interactive path, one file, answers on standard input | %.1f ms (floor %.1f ms), peak RSS %.1f MB |\n", t, f, r / 1024 }'
  echo
  echo "Medians of $runs runs after a warm-up; $(nproc) CPUs, $(uname -sr)."
} | tee "$build/results.md"
