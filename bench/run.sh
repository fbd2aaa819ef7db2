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
# warm-up run. One more run of each set under strace (when installed)
# counts the system calls per file, plain and archived, against the floor
# program's. The table goes to standard output and build/bench/results.md.
#
#   bench/run.sh                     everything
#   BENCH_SIZES="100 1000" bench/run.sh
#   BENCH_DATA=/dev/shm/vb bench/run.sh   the data sets elsewhere (another
#                                         file system)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/bench
data=${BENCH_DATA:-$build/data}
runs=${BENCH_RUNS:-7}
sizes=${BENCH_SIZES-"100 1000 10000"}
archived_sizes=${BENCH_ARCHIVED_SIZES-"30 300 3000"}
jlha_n=${BENCH_JLHA_N-10}
targets_n=${BENCH_TARGETS-5000}

scripts/install-deps.sh --tests
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELDMOR_TESTS=OFF -DVELDMOR_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

veldmor=$build/veldmor
veldmor_lzh=$build/veldmor-lzh
measure=$build/bench_measure
floor=$build/bench_floor
# The archived sets' templates name veldmor-lzh, found along PATH.
export PATH="$build:$PATH"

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
  if [ "$code" != "${expect_code:-0}" ]; then
    echo "bench: '$*' ended with exit code $code" >&2
    exit 1
  fi
  echo "$wall $rss" >>"$out"
}
run_veldmor() { set_env=$1; shift; run_once "$@"; set_env=; }

# System calls per file of one run (strace -c -f, children included) in
# directory $2 over $1 files, in VELDMOR's environment when $set_env names a
# data set; empty without strace.
calls_per_file() {
  local n=$1 dir=$2
  shift 2
  command -v strace >/dev/null || return 0
  (
    cd "$dir"
    if [ -n "$set_env" ]; then
      export PATH="$set_env/QORV:$PATH" AIR='C:\AIR' VELDMOR_DRIVES="C=$set_env" VELDMOR_CONSOLE=sjis
    fi
    strace -c -f -o "$build/strace.txt" "$@" </dev/null >/dev/null
  ) || { echo "bench: '$*' failed under strace" >&2; exit 1; }
  awk -v n="$n" '$NF == "total" { printf "%.1f", $4 / n }' "$build/strace.txt"
}

headers_sum() { for f in "$1"/LOG/*.IDX; do head -c 110 "$f"; done | md5sum | cut -d' ' -f1; }

declare -A v_ms f_ms v_rss v_calls f_calls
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
  set_env=$set_dir
  v_calls[$n]=$(calls_per_file "$n" "$set_dir/LOG" "$veldmor" -t '*.IDX')
  set_env=
  f_calls[$n]=$(calls_per_file "$n" "$set_dir/LOG" "$floor" "$set_dir/AIR/CRAFT.DAT" "$set_dir/SIGN" "$set_dir/LOG")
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

# --- The archived form -------------------------------------------------------

native_ut='veldmor-lzh e $z $d'
native_pt='veldmor-lzh a $z $f'
# Every archive decodes (lhasa, a reader apart from ours) and holds one
# member; the sum covers each member's header.
archived_headers_sum() {
  for f in "$1"/LOG/*.IDX; do
    [ "$(lhasa lq "$f" | wc -l)" = 1 ] || { echo "bench: $f does not hold one member" >&2; exit 1; }
    lhasa pq "$f" | head -c 110
  done | md5sum | cut -d' ' -f1
}
# Nothing but the archives is left in the log directory, nothing in WORK
# but the work directory's lock file.
expect_clean() {
  local left
  left=$(cd "$1" && ls -A LOG | grep -v '\.IDX$' || true; ls -A WORK | grep -v '^\.veldmor-lock$' || true)
  if [ -n "$left" ]; then
    echo "bench: left behind in $1: $left" >&2
    exit 1
  fi
}

declare -A a_ms af_ms a_rss a_first a_calls
for n in $archived_sizes; do
  echo "bench: archived, N = $n" >&2
  set_dir=$data/a$n
  plain_dir=$data/p$n
  "$build/bench_generate" archived "$set_dir" "$n" "$native_ut" "$native_pt"
  "$build/bench_generate" set "$plain_dir" "$n"
  tmp=$build/times
  rm -rf "$tmp" && mkdir -p "$tmp"
  # The warm-up is the first run over the freshly made set; it is reported
  # too, as repeated runs make and remove many files in a short time.
  run_veldmor "$set_dir" "$set_dir/LOG" "$tmp/archived_first" "$veldmor" -t '*.IDX'
  run_once "$plain_dir/LOG" /dev/null "$floor" "$plain_dir/AIR/CRAFT.DAT" "$plain_dir/SIGN" "$plain_dir/LOG"
  if [ "$(archived_headers_sum "$set_dir")" != "$(headers_sum "$plain_dir")" ]; then
    echo "bench: VELDMOR's archived headers differ from the floor's at N = $n" >&2
    exit 1
  fi
  expect_clean "$set_dir"
  for _ in $(seq "$runs"); do
    run_veldmor "$set_dir" "$set_dir/LOG" "$tmp/archived" "$veldmor" -t '*.IDX'
    run_once "$plain_dir/LOG" "$tmp/afloor" "$floor" --spawn /bin/true \
      "$plain_dir/AIR/CRAFT.DAT" "$plain_dir/SIGN" "$plain_dir/LOG"
  done
  expect_clean "$set_dir"
  set_env=$set_dir
  a_calls[$n]=$(calls_per_file "$n" "$set_dir/LOG" "$veldmor" -t '*.IDX')
  set_env=
  expect_clean "$set_dir"
  a_ms[$n]=$(cut -d' ' -f1 "$tmp/archived" | median)
  a_rss[$n]=$(cut -d' ' -f2 "$tmp/archived" | median)
  a_first[$n]=$(cut -d' ' -f1 "$tmp/archived_first")
  af_ms[$n]=$(cut -d' ' -f1 "$tmp/afloor" | median)
done

# The installed veldmor-lzh runs inside veldmor. A copy of it elsewhere,
# first on PATH, is another file and runs as a program of its own: the same
# largest set with a process started for every unpack and pack.
apart_ms=
if [ -n "$archived_sizes" ]; then
  set -- $archived_sizes
  eval "n_apart=\${$#}"
  apart_dir=$build/apart
  rm -rf "$apart_dir" && mkdir -p "$apart_dir"
  cp "$veldmor_lzh" "$apart_dir/veldmor-lzh"
  saved_path=$PATH
  PATH="$apart_dir:$PATH"
  rm -f "$tmp/apart"
  run_veldmor "$data/a$n_apart" "$data/a$n_apart/LOG" /dev/null "$veldmor" -t '*.IDX'
  for _ in $(seq "$((runs < 3 ? runs : 3))"); do
    run_veldmor "$data/a$n_apart" "$data/a$n_apart/LOG" "$tmp/apart" "$veldmor" -t '*.IDX'
  done
  PATH=$saved_path
  expect_clean "$data/a$n_apart"
  apart_ms=$(cut -d' ' -f1 "$tmp/apart" | median)
fi

# veldmor-lzh alone, on one archive of the largest set: its peak memory.
lzh_rss=0
if [ -n "$archived_sizes" ]; then
  set -- $archived_sizes
  eval "last=\${$#}"
  files=("$data/a$last/LOG"/*.IDX)
  one=${files[0]##*/}
  scratch=$build/lzh-alone
  rm -rf "$scratch" && mkdir -p "$scratch"
  cp "$data/a$last/LOG/$one" "$scratch/A.IDX"
  : >"$tmp/lzh"
  run_once "$scratch" "$tmp/lzh" "$veldmor_lzh" e A.IDX "$scratch/"
  run_once "$scratch" "$tmp/lzh" "$veldmor_lzh" a A.IDX "$scratch/QORVIND.\$\$\$"
  lzh_rss=$(cut -d' ' -f2 "$tmp/lzh" | sort -n | tail -n 1)
fi

# jlha on a small set, with the README's templates (td empty), and the
# native templates on a set of the same size.
j_ms=
if [ -n "$jlha_n" ] && command -v jlha >/dev/null; then
  echo "bench: jlha, N = $jlha_n" >&2
  jdir=$data/j$jlha_n
  ndir=$data/a$jlha_n-native
  "$build/bench_generate" archived "$jdir" "$jlha_n" 'jlha eq $z $d' 'jlha aq $z $f' -
  "$build/bench_generate" archived "$ndir" "$jlha_n" "$native_ut" "$native_pt"
  rm -f "$tmp/jlha" "$tmp/jnative"
  run_veldmor "$jdir" "$jdir/LOG" /dev/null "$veldmor" -t '*.IDX'
  run_veldmor "$ndir" "$ndir/LOG" /dev/null "$veldmor" -t '*.IDX'
  jruns=$((runs < 3 ? runs : 3))
  for _ in $(seq "$jruns"); do run_veldmor "$jdir" "$jdir/LOG" "$tmp/jlha" "$veldmor" -t '*.IDX'; done
  for _ in $(seq "$runs"); do run_veldmor "$ndir" "$ndir/LOG" "$tmp/jnative" "$veldmor" -t '*.IDX'; done
  j_ms=$(cut -d' ' -f1 "$tmp/jlha" | median)
  jn_ms=$(cut -d' ' -f1 "$tmp/jnative" | median)
fi

# A shell-expanded list of targets, until the editor is done with the first
# file: archived (one directory listing for the backups, then the first
# unpack) and plain.
t_arch=
if [ -n "$targets_n" ]; then
  echo "bench: $targets_n targets" >&2
  tadir=$data/t$targets_n-archived
  tpdir=$data/t$targets_n-plain
  "$build/bench_generate" archived "$tadir" "$targets_n" "$native_ut" "$native_pt"
  "$build/bench_generate" set "$tpdir" "$targets_n"
  mapfile -t names < <(cd "$tadir/LOG" && ls)
  rm -f "$tmp/targets-archived" "$tmp/targets-plain"
  expect_code=-1
  for i in $(seq 0 "$runs"); do
    out=$tmp/targets-archived
    [ "$i" = 0 ] && out=/dev/null
    VELDMOR_FAULT=edited:1 run_veldmor "$tadir" "$tadir/LOG" "$out" "$veldmor" -t -- "${names[@]}"
    rm -f "$tadir/WORK/QORVIND."*
    out=$tmp/targets-plain
    [ "$i" = 0 ] && out=/dev/null
    VELDMOR_FAULT=edited:1 run_veldmor "$tpdir" "$tpdir/LOG" "$out" "$veldmor" -t -- "${names[@]}"
  done
  expect_code=
  t_arch=$(cut -d' ' -f1 "$tmp/targets-archived" | median)
  t_plain=$(cut -d' ' -f1 "$tmp/targets-plain" | median)
fi

# The two archived targets' lines: LABEL, the times at the three sizes,
# then the three sizes; the floor is that of the largest set.
archived_targets() {
  awk -v label="$1" -v t1="$2" -v t2="$3" -v t3="$4" -v n1="$5" -v n2="$6" -v n3="$7" \
      -v f3="${af_ms[$7]}" 'BEGIN {
    m1 = (t2 - t1) / (n2 - n1); m2 = (t3 - t2) / (n3 - n2)
    printf "| %sper file, veldmor / archived floor at N = %d | %.2f× | 1.5× | %s |\n", label, n3, t3 / f3, (t3 / f3 <= 1.5 ? "met" : "MISSED")
    printf "| %smarginal per file, %d→%d vs %d→%d | %.2f vs %.2f ms = %.2f× | 1.2× | %s |\n",
      label, n2, n3, n1, n2, m2, m1, m2 / m1, (m2 / m1 <= 1.2 ? "met" : "MISSED") }'
}

{
  echo "| N files | veldmor -t (ms) | floor (ms) | veldmor / floor | per file (µs) | peak RSS (MB) | system calls per file, veldmor / floor |"
  echo "|---:|---:|---:|---:|---:|---:|---:|"
  for n in $sizes; do
    awk -v n="$n" -v v="${v_ms[$n]}" -v f="${f_ms[$n]}" -v r="${v_rss[$n]}" \
        -v vc="${v_calls[$n]:-?}" -v fc="${f_calls[$n]:-?}" 'BEGIN {
      printf "| %d | %.1f | %.1f | %.2f | %.1f | %.1f | %s / %s |\n", n, v, f, v / f, v * 1000 / n, r / 1024, vc, fc }'
  done
  echo
  set -- $sizes
  if [ $# -ge 3 ]; then
    awk -v n1="$1" -v n2="$2" -v n3="$3" -v t1="${v_ms[$1]}" -v t2="${v_ms[$2]}" -v t3="${v_ms[$3]}" \
        -v f3="${f_ms[$3]}" -v r3="${v_rss[$3]}" -v c="$cfg_text_ms" 'BEGIN {
      m1 = (t2 - t1) * 1000 / (n2 - n1); m2 = (t3 - t2) * 1000 / (n3 - n2)
      printf "| target | measured | limit | |\n|---|---:|---:|---|\n"
      printf "| marginal time per file, %d→%d vs %d→%d | %.1f vs %.1f µs = %.2f× | 1.0× | %s |\n",
        n2, n3, n1, n2, m2, m1, m2 / m1, (m2 / m1 <= 1.0 ? "met" : "MISSED")
      printf "| veldmor / floor at N = %d | %.2f× | 1.1× | %s |\n", n3, t3 / f3, (t3 / f3 <= 1.1 ? "met" : "MISSED")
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
  if [ -n "$archived_sizes" ]; then
    echo "| N archived files | veldmor -t (ms) | archived floor (ms) | veldmor / floor | per file (ms) | floor per file (ms) | first run on the fresh set (ms, / floor) | peak RSS (MB) | system calls per file |"
    echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    for n in $archived_sizes; do
      awk -v n="$n" -v v="${a_ms[$n]}" -v f="${af_ms[$n]}" -v r="${a_rss[$n]}" -v w="${a_first[$n]}" \
          -v c="${a_calls[$n]:-?}" 'BEGIN {
        printf "| %d | %.0f | %.0f | %.2f | %.2f | %.2f | %.0f, %.2f | %.1f | %s |\n", n, v, f, v / f, v / n, f / n, w, w / f, r / 1024, c }'
    done
    echo
    set -- $archived_sizes
    echo "| target (archived) | measured | limit | |"
    echo "|---|---:|---:|---|"
    if [ $# -ge 3 ]; then
      archived_targets "" "${a_ms[$1]}" "${a_ms[$2]}" "${a_ms[$3]}" "$@"
      archived_targets "first run on the fresh set: " "${a_first[$1]}" "${a_first[$2]}" "${a_first[$3]}" "$@"
    fi
    # The work itself, per archived file: read the archive (4 calls), write
    # and rename the working copy (4), edit its header (5), read CRAFT.DAT
    # and the signboard file (8), write, flush and rename the new archive
    # (5), flush the directory (3), link and remove the backup (2).
    eval "last=\${$#}"
    if [ -n "${a_calls[$last]:-}" ]; then
      awk -v n="$last" -v c="${a_calls[$last]}" -v w=31 'BEGIN {
        printf "| system calls per archived file, N = %d, against the work'"'"'s own %d | %s = %.2f× | 2× | %s |\n",
          n, w, c, c / w, (c / w <= 2 ? "met" : "MISSED") }'
    fi
    eval "last=\${$#}"
    awk -v r="${a_rss[$last]}" -v l="$lzh_rss" -v n="$last" 'BEGIN {
      printf "| peak RSS of veldmor, N = %d (with its children) | %.1f MB | 16 MB | %s |\n", n, r / 1024, (r < 16 * 1024 ? "met" : "MISSED")
      printf "| peak RSS of veldmor-lzh alone | %.1f MB | 16 MB | %s |\n", l / 1024, (l < 16 * 1024 ? "met" : "MISSED") }'
    if [ -n "$apart_ms" ]; then
      awk -v n="$n_apart" -v a="$apart_ms" -v v="${a_ms[$n_apart]}" -v f="${af_ms[$n_apart]}" 'BEGIN {
        printf "| (for comparison) per file with veldmor-lzh as a program of its own, N = %d | %.2f ms = %.2f× the archived floor (inside: %.2f ms) | | |\n",
          n, a / n, a / f, v / n }'
    fi
    if [ -n "$j_ms" ]; then
      awk -v n="$jlha_n" -v j="$j_ms" -v v="$jn_ms" 'BEGIN {
        printf "| per file with jlha / with veldmor-lzh, N = %d | %.0f / %.1f ms = %.0f× | ≥ 50× | %s |\n",
          n, j / n, v / n, j / v, (j / v >= 50 ? "met" : "MISSED") }'
    fi
    if [ -n "$t_arch" ]; then
      awk -v n="$targets_n" -v a="$t_arch" -v p="$t_plain" 'BEGIN {
        printf "| %d shell-expanded targets until the first file is edited, archived / plain | %.1f / %.1f ms = %.2f× | 2× | %s |\n",
          n, a, p, a / p, (a / p <= 2 ? "met" : "MISSED") }'
    fi
    echo
  fi
  echo "Medians of $runs runs after a warm-up; $(nproc) CPUs, $(uname -sr)."
} | tee "$build/results.md"
