#!/usr/bin/env bash
# Benchmarks bluekey on large generated pictures, against the I/O floor (cat the background to the
# output, cat the foreground to /dev/null) and against the straightforward baseline in this folder,
# alternating the commands run by run and printing medians; then its peak memory and the kernel's
# throughput. Checks that bluekey's output is byte-identical to the baseline's.
#
#   bench/run.sh [RUNS]        (default 7 runs per command; needs GNU time: Debian package "time")
#
# The pictures (about 800 MB) go to a temporary folder under $TMPDIR (default /var/tmp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
build="$root/build-bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBLUEKEY_BENCH=ON -DBLUEKEY_TESTS=OFF >/dev/null
cmake --build "$build" -j --target bluekey baseline make_pictures kernel_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/var/tmp}/bluekey-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds() {  # wall time of a command, in seconds
  sync  # every command starts with no dirty pages left by the one before
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  echo "$start $EPOCHREALTIME" | awk '{printf "%.6f\n", $2 - $1}'
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
floor() { cat "$1" >"$3"; cat "$2" >/dev/null; }

printf '%-34s %10s %10s %12s %12s %10s\n' case "bluekey s" "floor s" "÷ floor" "÷ baseline" "peak MiB"
for sizes in "8000 6000 4000 3000 2000 1500" "2000 60000 2000 30000 0 15000"; do
  read -r w1 h1 w2 h2 x y <<<"$sizes"
  bg="$work/bg.bmp" fg="$work/fg.bmp"
  "$build/make_pictures" "$bg" "$w1" "$h1" "$fg" "$w2" "$h2"
  operands=("$x" "$y" 40 140)
  : >"$work/times"
  for ((i = 0; i < runs; i++)); do
    f=$(seconds floor "$bg" "$fg" "$work/floor.bmp")
    b=$(seconds "$build/bluekey" "$bg" "$fg" "$work/out.bmp" "${operands[@]}")
    s=$(seconds "$build/bench/baseline" "$bg" "$fg" "$work/baseline.bmp" "${operands[@]}")
    echo "$b $f $s" >>"$work/times"
  done
  cmp -s "$work/out.bmp" "$work/baseline.bmp" || { echo "bluekey and the baseline differ on $sizes" >&2; exit 1; }
  b=$(cut -d' ' -f1 "$work/times" | median)
  f=$(cut -d' ' -f2 "$work/times" | median)
  s=$(cut -d' ' -f3 "$work/times" | median)
  peak=$(/usr/bin/time -f %M "$build/bluekey" "$bg" "$fg" "$work/out.bmp" "${operands[@]}" 2>&1 >/dev/null)
  printf '%-34s %10.4f %10.4f %12.3f %12.4f %10.1f\n' "${w1}x${h1} with ${w2}x${h2} at $x,$y" \
    "$b" "$f" "$(echo "$b $f" | awk '{print $1 / $2}')" "$(echo "$b $s" | awk '{print $1 / $2}')" \
    "$(echo "$peak" | awk '{print $1 / 1024}')"
  rm -f "$work"/*.bmp
done
echo "outputs byte-identical to the baseline's: yes"
echo
"$build/bench/kernel_bench" --benchmark_filter=keyAndBlend 2>/dev/null | grep keyAndBlend
