#!/usr/bin/env bash
# Installs what is missing, builds the driver, the host program and the benchmarks (optimised,
# no sanitizers) and runs the host program's default job on a simulated card.
# The build prints one line per step; a failing step prints its whole log.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p out
log=out/build.log
: >"$log"

step() {
  local what=$1
  shift
  echo "$what"
  if ! "$@" >>"$log" 2>&1; then
    echo "failed: $what" >&2
    cat "$log" >&2
    exit 1
  fi
}

step "installing what is missing" bash scripts/deps.sh
# Every option the build relies on is named; the playback and multi-channel switches stay as the
# folder has them (off unless configured on).
step "configuring build-release" cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPLIVEX_SANITIZE=OFF -DPLIVEX_TSAN=OFF -DPLIVEX_TESTS=OFF -DPLIVEX_BENCH=ON -DPLIVEX_FUZZ=OFF -DPLIVEX_PLUGIN_ONLY=OFF
step "building" cmake --build build-release -j "$(nproc)"
./build-release/tools/plivexhost/plivexhost "$@"
