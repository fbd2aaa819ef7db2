#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz in build/fuzz (clang, with
# AddressSanitizer and UndefinedBehaviorSanitizer), replays the kept
# regression inputs, then runs every target for the given number of seconds
# (default 600), as many at a time as there are processors.
#
#   scripts/fuzz.sh [seconds] [target...]
#
# Each target starts from tests/fuzz/corpus/<target> and from files of the
# sample installation (tools/make_sample), and keeps what it finds
# in build/fuzz/corpus/<target>; a crash, leak or hang is written to
# build/fuzz/artifacts/<target>/ and fails the script. The figures of the run
# (executions, coverage, findings) are in build/fuzz/summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true

scripts/install-deps.sh --tests

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
jobs=$(nproc 2>/dev/null || echo 2)
out=build/fuzz

CC=clang CXX=clang++ cmake -S . -B "$out" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELDMOR_FUZZ=ON -DVELDMOR_TESTS=OFF >/dev/null
cmake --build "$out" -j "$jobs"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in "$out"/fuzz-targets/*_fuzz; do targets+=("$(basename "$f")"); done
fi

# Standard output and error of the code under test are closed
# (-close_fd_mask=3); libFuzzer's own report and sanitizer reports still
# reach the log.
common=(-close_fd_mask=3 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

# Seeds from the sample installation, beside the hand-written ones.
sample=$out/sample
seeds=$out/seeds
rm -rf "$seeds"
if [ -x "$out/tools/make_sample" ] && "$out/tools/make_sample" "$sample" >/dev/null 2>&1; then
  mkdir -p "$seeds"/{config_loader_fuzz,craft_dat_fuzz,signboard_fuzz,index_header_fuzz}
  cp "$sample"/c/QORV/QORV.CFG "$seeds/config_loader_fuzz/"
  cp "$sample"/c/AIR/CRAFT.DAT "$seeds/craft_dat_fuzz/"
  cp "$sample"/c/AIR/KANBAN/* "$seeds/signboard_fuzz/"
  cp "$sample"/c/QORV/LOG/*.IDX "$seeds/index_header_fuzz/"
else
  echo "fuzz.sh: no sample installation; the hand-written seeds only" >&2
fi

failed=0
for t in "${targets[@]}"; do
  regressions=tests/fuzz/regressions/$t
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    if ! "$out/fuzz-targets/$t" "${common[@]}" "$regressions"/* >"$out/$t.replay.log" 2>&1; then
      echo "REGRESSION: $t fails on a kept input; see $out/$t.replay.log" >&2
      failed=1
    fi
  fi
done

run_one() {
  local out=$1 seconds=$2 t=$3
  shift 3
  rm -rf "$out/artifacts/$t"
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t" "$out/logs"
  local dirs=("$out/corpus/$t")
  [ -d "tests/fuzz/corpus/$t" ] && dirs+=("tests/fuzz/corpus/$t")
  [ -d "$out/seeds/$t" ] && dirs+=("$out/seeds/$t")
  [ -d "tests/fuzz/regressions/$t" ] && dirs+=("tests/fuzz/regressions/$t")
  "$out/fuzz-targets/$t" "$@" -max_total_time="$seconds" \
    -artifact_prefix="$out/artifacts/$t/" "${dirs[@]}" >"$out/logs/$t.log" 2>&1
}
export -f run_one

printf '%s\n' "${targets[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ "$out" "$seconds" {} "${common[@]}" || failed=1

{
  printf '%-26s %12s %8s %8s %9s %s\n' target executions cov ft corpus findings
  for t in "${targets[@]}"; do
    log=$out/logs/$t.log
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    last=$(grep -E '^#[0-9]+' "$log" | grep 'cov:' | tail -1 || true)
    cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
    ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
    corp=$(grep -o 'corp: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
    findings=$(find "$out/artifacts/$t" -type f | wc -l)
    printf '%-26s %12s %8s %8s %9s %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$findings"
  done
} >"$out/summary.txt"
cat "$out/summary.txt"

# The summary is written apart from this shell, so findings are counted here.
clean=0
dirty=0
for t in "${targets[@]}"; do
  if [ -z "$(find "$out/artifacts/$t" -type f)" ]; then
    clean=$((clean + 1))
  else
    dirty=$((dirty + 1))
    failed=1
  fi
done
echo "fuzz: $clean passed, $dirty failed"

exit "$failed"
