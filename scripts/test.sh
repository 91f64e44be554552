#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test; then builds the optimised build without sanitizers and runs every test
# again, so that no test depends on what the sanitizers or the lower optimisation keep.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
# CI also builds the 32-bit plug-in as a check (before the tests, whose summary closes the run).
if [ "${CI:-}" = "true" ]; then
  bash scripts/check_m32.sh
fi
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIVEX_SANITIZE=ON -DPLIVEX_BENCH=OFF -DPLIVEX_RENDER=OFF -DPLIVEX_MULTI_CHANNEL=OFF
cmake --build build-test -j "$jobs"
# intercept_tls_get_addr=0: up to GCC 13 the runtime's __tls_get_addr interceptor takes a dynamic TLS
# block that happens to start 16 bytes into a page for an old glibc header and reads the words before
# it; the leak check at exit then crashes now and then in processes that load the driver library.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test -j "$jobs" --output-on-failure --timeout 600
# The playback switch on: only the switch's file rebuilds; the front-end, card-access and host
# tests run again.
cmake -S . -B build-test -DPLIVEX_RENDER=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test -j "$jobs" --output-on-failure --timeout 600 -L "^(ks_frontend_tests|card_access_tests|host_tests)$"
# The multi-channel build (the playback switch off again): three files rebuild (the channel switch
# also in the host tests' build with the other count); the same groups run.
cmake -S . -B build-test -DPLIVEX_RENDER=OFF -DPLIVEX_MULTI_CHANNEL=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test -j "$jobs" --output-on-failure --timeout 600 -L "^(ks_frontend_tests|card_access_tests|host_tests)$"
# Both switches on together: the playback switch's file rebuilds again; the same groups run.
cmake -S . -B build-test -DPLIVEX_RENDER=ON -DPLIVEX_MULTI_CHANNEL=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test -j "$jobs" --output-on-failure --timeout 600 -L "^(ks_frontend_tests|card_access_tests|host_tests)$"
# The benches are built here (not run): a change that breaks one fails the build.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLIVEX_SANITIZE=OFF -DPLIVEX_BENCH=ON
cmake --build build-release -j "$jobs"
ctest --test-dir build-release -j "$jobs" --output-on-failure --timeout 600
