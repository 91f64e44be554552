#!/usr/bin/env bash
# Build check of the 32-bit plug-in (libplivexprops.so): the same sources built with -m32, with
# the stand-ins it runs on; checks the file's class and its four exports.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-m32
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIVEX_PLUGIN_ONLY=ON -DPLIVEX_TESTS=OFF \
  -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 >/dev/null
cmake --build "$dir" -j "$(nproc)" --target plivexprops
lib="$dir/Plivexprops/libplivexprops.so"
readelf -h "$lib" | grep -q 'Class:.*ELF32' || { echo "check_m32: $lib is not a 32-bit module"; exit 1; }
exports=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$exports" != "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " ]; then
  echo "check_m32: $lib exports: $exports"
  exit 1
fi
echo "check_m32: $lib: 32-bit, exports $exports"
