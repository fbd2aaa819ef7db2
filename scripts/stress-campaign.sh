#!/usr/bin/env bash
# Stops runs of `veldmor -t '*.IDX'` over the archived sample at spread
# points, runs the program again without answers after each, and checks that
# nothing was lost. Kills come from the fault hook (VELDMOR_FAULT, a named
# step of the round trip and a signal), from a timer (SIGKILL, SIGTERM,
# SIGHUP to veldmor, SIGINT to its process group as Ctrl-C sends it), from
# killing the archiver that veldmor is running, from two runs at once, and
# from two installations (two QORV.CFG, each with its own work directory)
# over the one log directory: a `-t` run in one and an edit of every file in
# the other, at once.
#
# The runs it stops get the default action for SIGINT, SIGHUP and SIGTERM
# (env --default-signal), also when the campaign itself was started with
# nohup or with & from a script, which leave them ignored; without such an
# env it refuses to start where they are ignored.
#
#   scripts/stress-campaign.sh [seconds] [workers]
#
# Runs for the given time (default 600 s) with as many workers as there are
# processors (each on a sample of its own under build/stress), then prints
# the figures and a pass/fail line. The invariant, after each recovery run:
# every index file holds its original or its edit (archived or plain); an
# edit that is not in its file is in a QORVIND.nnn that a run named on
# standard error; no file holds another file's bytes or anything else.
# Leftovers that hold nothing of value are counted, not failed.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

seconds=${1:-600}
workers=${2:-$(nproc 2>/dev/null || echo 2)}

# Signals ignored when a program starts stay ignored in what it runs, and a
# shell cannot take that back: the stops by SIGINT and SIGHUP would do
# nothing and the runs they were meant to stop would count as violations.
if env --default-signal=INT,HUP,TERM true 2>/dev/null; then
  reset_signals=(env --default-signal=INT,HUP,TERM)
else
  ignored=$(awk '/^SigIgn:/ { print $2 }' /proc/$$/status 2>/dev/null || echo 0)
  # SIGHUP is signal 1, SIGINT 2, SIGTERM 15: bits 0, 1 and 14 of the mask.
  if (( (16#${ignored:-0} & 0x4003) != 0 )); then
    echo "stress: SIGINT, SIGHUP or SIGTERM is ignored here (started with nohup, or with & from a script)," >&2
    echo "stress: and this env cannot reset them (no --default-signal): start it from an interactive shell" >&2
    exit 2
  fi
  reset_signals=()
fi

scripts/install-deps.sh </dev/null
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target veldmor veldmor-lzh make_sample >/dev/null

out=$top/build/stress
rm -rf "$out"
mkdir -p "$out"

# The index bytes of a file: an LZH archive's members, else the file itself.
index_bytes() {
  if [ "$(head -c 5 "$1" 2>/dev/null | tail -c 3)" = "-lh" ]; then
    lhasa pq "$1" 2>/dev/null
  else
    cat "$1"
  fi
}
digest() { index_bytes "$1" | md5sum | cut -d' ' -f1; }
export -f index_bytes digest

# A pristine sample, and the expected bytes: the originals, and the edits
# that one clean run of `veldmor -t` makes (with the order it works in).
build/tools/make_sample "$out/pristine" >/dev/null
sample_env() {
  local root=$1
  export PATH="$root/c/QORV:$top/build:$base_path"
  export AIR='C:\AIR' VELDMOR_DRIVES="C=$root/c" VELDMOR_CONSOLE=utf-8
  unset VELDMOR_FAULT
}
base_path=$PATH
export top base_path
export -f sample_env

expect=$out/expect
mkdir -p "$expect"
cp -a "$out/pristine" "$out/clean"
(
  sample_env "$out/clean"
  cd "$out/clean/c/QORV/LOG"
  "$top/build/veldmor" -t '*.IDX' </dev/null >"$expect/clean.out" 2>"$expect/clean.err"
)
grep -o '= [^ ]* ★★★' "$expect/clean.out" | sed 's/^= //; s/ ★★★$//' >"$expect/order"
for f in "$out/pristine/c/QORV/LOG/"*; do
  name=$(basename "$f")
  echo "$name $(digest "$f") $(digest "$out/clean/c/QORV/LOG/$name")"
done >"$expect/digests"
files=$(wc -l <"$expect/order")
start=$(date +%s.%N)
(
  sample_env "$out/clean"
  cd "$out/clean/c/QORV/LOG"
  "$top/build/veldmor" '*.IDX' </dev/null >/dev/null 2>&1
)
run_time=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
rm -rf "$out/clean"

# The second installation of a sample: QORV2 beside QORV, the same QORV.CFG
# but for its work directory, WORK2.
make_second() {
  local root=$1
  mkdir -p "$root/c/QORV2" "$root/c/QORV/WORK2"
  cp "$root/c/QORV/QORV.EXE" "$root/c/QORV2/"
  sed 's/^td C:\\QORV\\WORK\r$/td C:\\QORV\\WORK2\r/' "$root/c/QORV/QORV.CFG" >"$root/c/QORV2/QORV.CFG"
  grep -q 'WORK2' "$root/c/QORV2/QORV.CFG"
}
second_env() {
  sample_env "$1"
  export PATH="$1/c/QORV2:$top/build:$base_path"
}
export -f make_second second_env
# The edit of the second installation: every index file's forum name set to
# RACE (which -t never changes), confirmed.
for ((i = 0; i < files; i++)); do printf '1\nRACE\ny\nn\ny\n'; done >"$expect/race.answers"
# The digests of each file: original, -t alone, the edit alone, both.
cp -a "$out/pristine" "$out/race-edit"
cp -a "$out/pristine" "$out/race-both"
make_second "$out/race-edit"
make_second "$out/race-both"
(
  cd "$out/race-edit/c/QORV/LOG"
  second_env "$out/race-edit"
  "$top/build/veldmor" '*.IDX' <"$expect/race.answers" >/dev/null 2>&1
  cd "$out/race-both/c/QORV/LOG"
  sample_env "$out/race-both"
  "$top/build/veldmor" -t '*.IDX' </dev/null >/dev/null 2>&1
  second_env "$out/race-both"
  "$top/build/veldmor" '*.IDX' <"$expect/race.answers" >/dev/null 2>&1
)
while read -r name o t; do
  echo "$name $o $t $(digest "$out/race-edit/c/QORV/LOG/$name") $(digest "$out/race-both/c/QORV/LOG/$name")"
done <"$expect/digests" >"$expect/race_digests"
rm -rf "$out/race-edit" "$out/race-both"
echo "stress: $files index files; one run without edits takes ${run_time}s; $workers workers for ${seconds}s"
export out expect files run_time

# Checks the sample after a recovery run; prints one line per finding:
# "VIOLATION ..." or "LITTER ...". $1 the sample root, $2 the files that
# hold the runs' standard error, $3 the number of files whose edit had been
# confirmed when the run stopped (in the order of $expect/order), $4 the
# number from which on the files cannot have been touched (0: unknown).
check_sample() {
  local root=$1 errs=$2 confirmed=$3 untouched=$4
  local log=$root/c/QORV/LOG work=$root/c/QORV/WORK
  declare -A orig edit state
  local name o e
  while read -r name o e; do orig[$name]=$o; edit[$name]=$e; done <"$expect/digests"
  # Every known content: digest -> "NAME orig|edit".
  declare -A known
  for name in "${!orig[@]}"; do
    known[${orig[$name]}]="$name orig"
    [ "${edit[$name]}" = "${orig[$name]}" ] || known[${edit[$name]}]="$name edit"
  done
  for name in "${!orig[@]}"; do
    if [ ! -f "$log/$name" ]; then
      echo "VIOLATION $name is missing"
      state[$name]=missing
      continue
    fi
    local d
    d=$(digest "$log/$name")
    if [ "$d" = "${edit[$name]}" ]; then
      state[$name]=edit
    elif [ "$d" = "${orig[$name]}" ]; then
      state[$name]=orig
    else
      echo "VIOLATION $name holds ${known[$d]:-unknown bytes}"
      state[$name]=bad
    fi
  done
  # Edits kept elsewhere, and named.
  declare -A kept unnamed
  local f base d what
  for f in "$work"/* "$work"/.[!.]* "$log"/* "$log"/.[!.]*; do
    [ -e "$f" ] || continue
    base=$(basename "$f")
    [ "$(dirname "$f")" = "$log" ] && grep -qxF "$base" <(cut -d' ' -f1 "$expect/digests") && continue
    if [ -d "$f" ]; then
      echo "LITTER directory $base"
      continue
    fi
    d=$(digest "$f")
    what=${known[$d]:-}
    if [ -z "$what" ]; then
      echo "LITTER $base (unknown bytes, $(stat -c %s "$f") bytes)"
      continue
    fi
    name=${what% *}
    # shellcheck disable=SC2086
    if [ "${what#* }" = edit ] && [ "${state[$name]}" != edit ] && grep -qF "$base" $errs; then
      kept[$name]=1
    elif [ "${what#* }" = edit ] && [ "${state[$name]}" != edit ]; then
      unnamed[$name]="${unnamed[$name]:-}$base "
    else
      echo "LITTER $base (a copy of the $what)"
    fi
  done
  # An edit that is only in files no run named is as good as lost.
  for name in "${!unnamed[@]}"; do
    for base in ${unnamed[$name]}; do
      if [ -n "${kept[$name]:-}" ]; then
        echo "LITTER $base (a copy of the $name edit, also kept under a name said)"
      else
        echo "VIOLATION the edit of $name is in $base, which no run named"
      fi
    done
  done
  # Files worked on before the stop have their edit somewhere; files after
  # it are untouched.
  local i=0
  while read -r name; do
    i=$((i + 1))
    [ "${edit[$name]}" = "${orig[$name]}" ] && continue
    if [ "$i" -le "$confirmed" ] && [ "${state[$name]}" = orig ] && [ -z "${kept[$name]:-}" ]; then
      echo "VIOLATION the confirmed edit of $name is lost"
    fi
    if [ "$untouched" -gt 0 ] && [ "$i" -ge "$untouched" ] && [ "${state[$name]}" = edit ]; then
      echo "VIOLATION $name was edited after the run had stopped"
    fi
  done <"$expect/order"
}
export -f check_sample

# Checks the sample after the race of two installations. $2 and $3 are the
# exit codes of the -t run and of the edit: a run that exited 0 has its edit
# in every file; one that exited 1 (the log directory in use) changed
# nothing; any other code is a violation (nothing in the race may fail).
check_race() {
  local root=$1 rc_t=$2 rc_e=$3
  local log=$root/c/QORV/LOG
  local name o t e b want d rc
  for rc in "$rc_t" "$rc_e"; do
    [ "$rc" = 0 ] || [ "$rc" = 1 ] || echo "VIOLATION a run of the race exited $rc"
  done
  while read -r name o t e b; do
    if [ "$rc_t" = 0 ] && [ "$rc_e" = 0 ]; then want=$b
    elif [ "$rc_t" = 0 ]; then want=$t
    elif [ "$rc_e" = 0 ]; then want=$e
    else want=$o; fi
    if [ ! -f "$log/$name" ]; then
      echo "VIOLATION $name is missing"
      continue
    fi
    d=$(digest "$log/$name")
    [ "$d" = "$want" ] && continue
    case $d in
      "$o") echo "VIOLATION $name holds its original: a confirmed edit is lost" ;;
      "$t") echo "VIOLATION $name holds the -t edit alone: the other run's edit is lost" ;;
      "$e") echo "VIOLATION $name holds the other run's edit alone: the -t edit is lost" ;;
      "$b") echo "VIOLATION $name holds both edits, though a run was refused" ;;
      *) echo "VIOLATION $name holds unknown bytes" ;;
    esac
  done <"$expect/race_digests"
  local f
  for f in "$root/c/QORV/WORK"/* "$root/c/QORV/WORK"/.[!.]* "$root/c/QORV/WORK2"/* "$root/c/QORV/WORK2"/.[!.]* \
    "$log"/.[!.]*; do
    [ -e "$f" ] && echo "LITTER $(basename "$f")"
  done
  return 0
}
export -f check_race

worker() {
  local id=$1 deadline=$2
  local dir=$out/w$id
  local steps=(unpacked edited backup running packed cleanup)
  local signals=(KILL KILL TERM INT HUP)
  local iteration=0
  mkdir -p "$dir"
  while [ "$(date +%s)" -lt "$deadline" ]; do
    iteration=$((iteration + 1))
    local root=$dir/sample
    rm -rf "$root"
    cp -a "$out/pristine" "$root"
    local log=$root/c/QORV/LOG
    local mode confirmed=0 untouched=0 detail
    case $((RANDOM % 12)) in
      0|1|2|3) mode=fault ;;
      4|5|6) mode=timer ;;
      7|8) mode=child ;;
      9) mode=twice ;;
      *) mode=race ;;
    esac
    [ "$mode" = race ] && make_second "$root"
    (
      sample_env "$root"
      cd "$log"
      case $mode in
        fault)
          local step=${steps[RANDOM % ${#steps[@]}]}
          local sig=${signals[RANDOM % ${#signals[@]}]}
          local limit=$files
          [ "$step" = running ] && limit=$((2 * files + 1))
          local n=$((RANDOM % limit + 1))
          echo "$step:$n:$sig" >"$dir/detail"
          VELDMOR_FAULT=$step:$n:$sig "${reset_signals[@]}" "$top/build/veldmor" -t '*.IDX' </dev/null >/dev/null \
            2>"$dir/killed.err" || true
          ;;
        timer)
          local sig=${signals[RANDOM % ${#signals[@]}]}
          local delay
          delay=$(awk -v t="$run_time" -v r="$RANDOM" 'BEGIN { printf "%.3f", t * (r % 1000) / 1000 }')
          echo "after ${delay}s $sig" >"$dir/detail"
          setsid "${reset_signals[@]}" "$top/build/veldmor" -t '*.IDX' </dev/null >/dev/null 2>"$dir/killed.err" &
          local pid=$!
          sleep "$delay"
          if [ "$sig" = INT ]; then kill -INT -- "-$pid" 2>/dev/null || true; else kill "-$sig" "$pid" 2>/dev/null || true; fi
          wait "$pid" || true
          ;;
        child)
          local delay
          delay=$(awk -v t="$run_time" -v r="$RANDOM" 'BEGIN { printf "%.3f", t * (r % 1000) / 1000 }')
          echo "archiver killed after ${delay}s" >"$dir/detail"
          "${reset_signals[@]}" "$top/build/veldmor" -t '*.IDX' </dev/null >/dev/null 2>"$dir/killed.err" &
          local pid=$!
          sleep "$delay"
          local child
          for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do kill -KILL "$child" 2>/dev/null || true; done
          wait "$pid" || true
          ;;
        twice)
          echo "two runs at once" >"$dir/detail"
          "$top/build/veldmor" -t '*.IDX' </dev/null >/dev/null 2>"$dir/killed.err" &
          local pid=$!
          local second=0
          "$top/build/veldmor" -t '*.IDX' </dev/null >/dev/null 2>"$dir/second.err" || second=$?
          wait "$pid" || true
          echo "two runs at once, the second exits $second" >"$dir/detail"
          ;;
        race)
          local rc_t=0 rc_e=0
          "$top/build/veldmor" -t '*.IDX' </dev/null >/dev/null 2>"$dir/killed.err" &
          local pid=$!
          (second_env "$root" && exec "$top/build/veldmor" '*.IDX' <"$expect/race.answers" >/dev/null \
            2>"$dir/second.err") || rc_e=$?
          wait "$pid" || rc_t=$?
          echo "two installations, -t exits $rc_t, the edit exits $rc_e" >"$dir/detail"
          ;;
      esac
      # The recovery run: no answers, so nothing is edited.
      local rc=0
      "$top/build/veldmor" '*.IDX' </dev/null >/dev/null 2>"$dir/recovery.err" || rc=$?
      echo "$rc" >"$dir/recovery.rc"
    )
    detail=$(cat "$dir/detail")
    if [ "$mode" = fault ]; then
      local step=${detail%%:*} rest=${detail#*:}
      local n=${rest%%:*}
      case $step in
        edited|backup|packed|cleanup) confirmed=$n; untouched=$((n + 1)) ;;
        unpacked) confirmed=$((n - 1)); untouched=$n ;;
      esac
    elif [ "$mode" = twice ]; then
      confirmed=$files  # one of the runs edits every file
    fi
    local errs="$dir/killed.err $dir/recovery.err"
    [ -f "$dir/second.err" ] && errs="$errs $dir/second.err"
    local findings
    if [ "$mode" = race ]; then
      local rc_t rc_e
      rc_t=$(sed -E 's/.*-t exits ([0-9]+).*/\1/' <<<"$detail")
      rc_e=$(sed -E 's/.*the edit exits ([0-9]+).*/\1/' <<<"$detail")
      findings=$(check_race "$root" "$rc_t" "$rc_e")
    else
      findings=$(check_sample "$root" "$errs" "$confirmed" "$untouched")
    fi
    local rc
    rc=$(cat "$dir/recovery.rc")
    {
      echo "ITERATION $mode $rc $detail"
      [ -n "$findings" ] && echo "$findings"
    } >>"$dir/results"
    if grep -q '^VIOLATION' <<<"$findings"; then
      mkdir -p "$dir/violations"
      cp -a "$root" "$dir/violations/$iteration"
      cp "$dir"/*.err "$dir/violations/$iteration/" 2>/dev/null || true
      echo "$detail" >"$dir/violations/$iteration/detail"
    fi
    rm -f "$dir/second.err"
  done
}
export -f worker

deadline=$(($(date +%s) + seconds))
# The shell's notes on killed jobs go to each worker's log.
for ((w = 1; w <= workers; w++)); do
  mkdir -p "$out/w$w"
  worker "$w" "$deadline" 2>>"$out/w$w/worker.log" &
done
wait

results=$(cat "$out"/w*/results 2>/dev/null || true)
iterations=$(grep -c '^ITERATION' <<<"$results" || true)
violations=$(grep -c '^VIOLATION' <<<"$results" || true)
litter=$(grep -c '^LITTER' <<<"$results" || true)
refused=$(grep '^ITERATION' <<<"$results" | awk '$3 == 1' | wc -l)
{
  echo "runs stopped or raced: $iterations"
  for mode in fault timer child twice race; do
    printf '  %-6s %s\n' "$mode" "$(grep -c "^ITERATION $mode " <<<"$results" || true)"
  done
  echo "fault steps:"
  grep '^ITERATION fault' <<<"$results" | awk '{ split($4, p, ":"); print "  " p[1] " " p[3] }' | sort | uniq -c || true
  echo "recovery runs refused (exit 1): $refused"
  echo "second of two runs at once: $(grep -c 'second exits 0$' <<<"$results" || true) exit 0 (waited and ran)," \
    "$(grep -c 'second exits 1$' <<<"$results" || true) exit 1 (refused)," \
    "$(grep -c 'second exits [^01]$' <<<"$results" || true) other"
  echo "two installations at once: $(grep -c '^ITERATION race .*-t exits 0, the edit exits 0$' <<<"$results" || true) both ran," \
    "$(grep '^ITERATION race ' <<<"$results" | grep -c 'exits 1' || true) with one refused (exit 1)"
  echo "leftovers of no value (counted, not failed): $litter"
  grep '^LITTER' <<<"$results" | sed -E 's/^LITTER (directory )?//; s/\.[0-9]{3}( |$)/.nnn\1/; s/\.veldmor-pack\.[A-Za-z0-9]+/.veldmor-pack.*/; s/\.veldmor-copy-[A-Za-z0-9]+/.veldmor-copy-*/; s/\.veldmor-lzh-[A-Za-z0-9]+/.veldmor-lzh-*/; s/[A-Z0-9_%&~]+\.IDX/NAME.IDX/g; s/, [0-9]+ bytes//' |
    sort | uniq -c | sort -rn | head -12 || true
  echo "violations: $violations"
  grep '^VIOLATION' <<<"$results" | sort | uniq -c | sort -rn | head -20 || true
} | tee "$out/summary.txt"

if [ "$violations" -eq 0 ] && [ "$iterations" -gt 0 ]; then
  echo "stress: PASS ($iterations runs, no violation)"
else
  echo "stress: FAIL ($iterations runs, $violations violations; kept under $out/w*/violations)"
  exit 1
fi
