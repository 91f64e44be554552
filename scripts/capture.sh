#!/usr/bin/env bash
# Installs what is missing, builds the driver, the host program and the benchmarks (optimised,
# no sanitizers) and runs the host program's default job on a simulated card.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLIVEX_SANITIZE=OFF -DPLIVEX_TESTS=OFF -DPLIVEX_BENCH=ON
cmake --build build-release -j "$(nproc)"
mkdir -p out
./build-release/tools/plivexhost/plivexhost "$@"
