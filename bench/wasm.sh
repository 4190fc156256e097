#!/usr/bin/env bash
# Benchmarks the tuner page's WebAssembly beside the native build, in one run: the key-and-blend
# kernel's throughput, native (Google Benchmark, kernel_bench) and wasm (node running the same
# kernel with SIMD128), side by side, each the best of seven timed rounds by wall time, on the
# kernel benchmark's inputs and a photographed shot (bench/photo_shot.py); then the time of one full
# update of the page's module (the composite run and the RGBA of the composite) for a 1920 x 1080
# and a 3840 x 2160 pair.
#
#   bench/wasm.sh      (needs emscripten, nodejs, libbenchmark-dev and python3-skimage)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-web-bench"
export NODE_PATH=/usr/share/nodejs

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBLUEKEY_BENCH=ON -DBLUEKEY_TESTS=OFF >/dev/null
# The wasm benchmark is a target of the page's build (web/CMakeLists.txt), with the page's flags.
cmake --build "$build" -j --target kernel_bench make_pictures tuner wasm_kernel_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/var/tmp}/bluekey-wasm-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/bench/photo_shot.py" "$work/shot.bmp"

# The best of seven repetitions, by wall time, as the wasm figures are: on a busy machine the best
# is the steadiest figure of what the code can do.
"$build/bench/kernel_bench" --shot="$work/shot.bmp" --benchmark_filter=keyAndBlend \
  --benchmark_format=csv --benchmark_repetitions=7 2>/dev/null |
  awk -F, '$1 ~ /keyAndBlend\/[a-z]+\/[0-9]+-[0-9]+"$/ {
      gsub(/"/, "", $1); rate = $6 * $4 / $3 / 1e9
      if (!($1 in best)) order[n++] = $1
      if (rate > best[$1]) best[$1] = rate
    }
    END {for (i = 0; i < n; i++) print best[order[i]]}' >"$work/native"
node "$build/web/wasm_kernel_bench.js" "$work/shot.bmp" >"$work/wasm"
printf '%-24s %12s %12s %10s\n' "key and blend" "native GB/s" "wasm GB/s" "wasm ÷ native"
paste -d' ' "$work/native" "$work/wasm" |
  awk '{printf "%-24s %12.2f %12.2f %10.2f\n", $2, $1, $3, $3 / $1}'

echo
# The page's update (drawn again where the foreground was and is), the composite view made afresh,
# and the tool's whole run, as Save makes it.
printf '%-32s %12s %12s\n' "the page's module" "median ms" "fastest ms"
for size in "1920 1080" "3840 2160"; do
  read -r w h <<<"$size"
  "$build/tools/make_pictures" "$work/bg.bmp" "$w" "$h" "$work/fg.bmp" "$w" "$h"
  node "$root/bench/tuner_update.mjs" "$build/web/bluekey-tuner.js" "$work/bg.bmp" "$work/fg.bmp" |
    while read -r label median fastest; do
      printf '%-32s %12s %12s\n' "${w} x ${h} pair: ${label%:}" "$median" "$fastest"
    done
done
