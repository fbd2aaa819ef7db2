#!/usr/bin/env bash
# Builds VELDMOR, writes the sample installation under build/sample and runs
# veldmor on it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target veldmor

build/veldmor
