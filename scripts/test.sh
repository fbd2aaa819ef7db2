#!/usr/bin/env bash
# Builds VELDMOR and runs every test: once as a normal build (which leaves
# the program at build/veldmor), once under AddressSanitizer and
# UndefinedBehaviorSanitizer; in between it compiles a Release build. Then
# the Windows build under wine (which leaves build-win/veldmor.exe).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --tests

# Debian's LZH command of the bare name may be lhasa or jlha, whichever
# came first: tests and scripts call each by its own name (the test programs
# run with a PATH in which that name is lhasa, see CMakeLists.txt); a path
# to the bare name would slip past that.
if grep -rnIE '/bin/[l]ha\b' tests scripts bench tools; then
  echo "test.sh: call jlha or lhasa by its own name, not by the name Debian gives either" >&2
  exit 1
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
jobs=$(nproc 2>/dev/null || echo 2)
# Most tests wait on the programs they start (and on locks and sleeps in
# them): twice as many tests as processors keep the processors busy.
test_jobs=$((jobs * 2))

# Each leg says how long it took, so that a slow one stands out.
leg_start=$SECONDS
leg_done() {
  echo "test.sh: $1 took $((SECONDS - leg_start)) s (total $SECONDS s)"
  leg_start=$SECONDS
}

cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$test_jobs"
leg_done "normal build and tests"

# A Release build, compiled only: the optimiser at -O3 warns where the
# test builds do not, and users and packagers build Release.
cmake -S . -B build/release "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DVELDMOR_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs"
leg_done "Release compile"

cmake -S . -B build/asan "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DVELDMOR_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs"
# The same tests: the times the normal run measured start the slow ones first.
mkdir -p build/asan/Testing/Temporary
cp build/Testing/Temporary/CTestCostData.txt build/asan/Testing/Temporary/ 2>/dev/null || true
ctest --test-dir build/asan --output-on-failure -j "$test_jobs"
leg_done "sanitizer build and tests"

# Every fuzz target over its kept regression inputs, then a few seconds of
# fuzzing each (scripts/fuzz.sh runs them long).
scripts/fuzz.sh 3
leg_done "fuzz build and runs"

# The Windows programs, cross-built and tested under wine.
scripts/test-windows.sh
leg_done "Windows build and tests under wine"
