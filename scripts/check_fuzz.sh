#!/usr/bin/env bash
# Build check and short run of the libFuzzer target: clang, in a folder of its own, building only
# the byte-code fuzzer and the writer of its starting corpus; the fuzzer then runs for a few
# seconds on that corpus (FUZZ_SECONDS, 10 by default). Its output goes to a log printed on failure.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-fuzz
seconds=${FUZZ_SECONDS:-10}
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLIVEX_FUZZ=ON -DPLIVEX_SANITIZE=OFF -DPLIVEX_TSAN=OFF -DPLIVEX_TESTS=ON -DPLIVEX_BENCH=OFF -DPLIVEX_RENDER=OFF \
  -DPLIVEX_MULTI_CHANNEL=OFF -DPLIVEX_PLUGIN_ONLY=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target jbc_fuzzer jbc_fuzz_corpus
fuzz="$dir/tests/IOApi/Firmware/fuzz"
rm -rf "$dir/corpus"
mkdir -p "$dir/corpus"
"$fuzz/jbc_fuzz_corpus" "$dir/corpus"
if ! "$fuzz/jbc_fuzzer" -max_total_time="$seconds" -timeout=10 "$dir/corpus" >"$dir/fuzz.log" 2>&1; then
  cat "$dir/fuzz.log"
  echo "check_fuzz: jbc_fuzzer failed (log above)"
  exit 1
fi
echo "check_fuzz: jbc_fuzzer: $(grep -E '^Done [0-9]+ runs' "$dir/fuzz.log" || tail -1 "$dir/fuzz.log")"
