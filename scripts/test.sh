#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test; then builds the optimised build without sanitizers and runs every test
# again, so that no test depends on what the sanitizers or the lower optimisation keep. Each build
# has a folder of its own and each configure names every option, so that no earlier configure of a
# folder changes what is built; a test step that finds no test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
# CI also builds the 32-bit plug-in as a check, and the libFuzzer target with clang, run for a few
# seconds on its corpus (before the tests, whose summary closes the run).
if [ "${CI:-}" = "true" ]; then
  bash scripts/check_m32.sh
  bash scripts/check_fuzz.sh
fi
# Options every configure below names: those it does not set itself.
others=(-DPLIVEX_TSAN=OFF -DPLIVEX_TESTS=ON -DPLIVEX_FUZZ=OFF -DPLIVEX_PLUGIN_ONLY=OFF)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIVEX_SANITIZE=ON -DPLIVEX_BENCH=OFF -DPLIVEX_RENDER=OFF -DPLIVEX_MULTI_CHANNEL=OFF "${others[@]}"
cmake --build build-test -j "$jobs"
# intercept_tls_get_addr=0: up to GCC 13 the runtime's __tls_get_addr interceptor takes a dynamic TLS
# block that happens to start 16 bytes into a page for an old glibc header and reads the words before
# it; the leak check at exit then crashes now and then in processes that load the driver library.
# detect_stack_use_after_return: a callback that writes a test's local after the test body returned
# (GCC instruments every frame for it; the runtime switch turns it on).
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test -j "$jobs" --output-on-failure --no-tests=error --timeout 600
# The playback switch on: only the switch's file rebuilds; the front-end, card-access and host
# tests run again.
cmake -S . -B build-test -DPLIVEX_RENDER=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test -j "$jobs" --output-on-failure --no-tests=error --timeout 600 -L "^(ks_frontend_tests|card_access_tests|host_tests)$"
# The multi-channel build (the playback switch off again): three files rebuild (the channel switch
# also in the host tests' build with the other count); the same groups run.
cmake -S . -B build-test -DPLIVEX_RENDER=OFF -DPLIVEX_MULTI_CHANNEL=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test -j "$jobs" --output-on-failure --no-tests=error --timeout 600 -L "^(ks_frontend_tests|card_access_tests|host_tests)$"
# Both switches on together: the playback switch's file rebuilds again; the same groups run.
cmake -S . -B build-test -DPLIVEX_RENDER=ON -DPLIVEX_MULTI_CHANNEL=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test -j "$jobs" --output-on-failure --no-tests=error --timeout 600 -L "^(ks_frontend_tests|card_access_tests|host_tests)$"
# The benches are built here (not run): a change that breaks one fails the build. A folder of its
# own: capture.sh's build-release keeps its own options.
cmake -S . -B build-test-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLIVEX_SANITIZE=OFF -DPLIVEX_BENCH=ON -DPLIVEX_RENDER=OFF -DPLIVEX_MULTI_CHANNEL=OFF "${others[@]}"
cmake --build build-test-release -j "$jobs"
ctest --test-dir build-test-release -j "$jobs" --output-on-failure --no-tests=error --timeout 600
