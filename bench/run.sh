#!/usr/bin/env bash
# Benchmarks bluekey on large generated pictures, against the I/O floor (cat the background to the
# output, cat the foreground to /dev/null) and against the straightforward baseline in this folder,
# alternating the commands run by run and printing medians; then its peak memory and the kernel's
# throughput. Checks that bluekey's output is byte-identical to the baseline's.
#
#   bench/run.sh [RUNS]        (default 7 runs per command; needs GNU time: Debian package "time")
#
# Then the frames of a video: FRAMES (default 120) 1920 x 1080 foreground frames composited onto one
# background on every core (xargs -P), in frames per second and bluekey's CPU time per frame (user
# and system, all its processes), beside the I/O floor over the same files on as many cores; for
# the generated foreground and for a photographed shot (made by bench/photo_shot.py, which needs
# python3-skimage) at the suggested pair and at both extremes; and ffmpeg's own chromakey and
# overlay filters over the generated frames (where ffmpeg is installed). Each case's output is
# checked against the baseline's. The pictures (about 800 MB) go to a temporary folder under $TMPDIR
# (default /var/tmp); the frames (750 MB for 120) to one on tmpfs (/dev/shm) where the machine has
# one, so that no command pays for another's writeback to a disk. The load average is printed at
# the start and at each case: figures taken on a busy machine say little. Last, the kernel's
# throughput in memory (bench/kernel_bench.cpp), on the same shot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
build="$root/build-bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBLUEKEY_BENCH=ON -DBLUEKEY_TESTS=OFF >/dev/null
cmake --build "$build" -j --target bluekey baseline make_pictures kernel_bench suggested_pair >/dev/null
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

load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }
load
printf '%-34s %10s %10s %12s %12s %10s\n' case "bluekey s" "floor s" "÷ floor" "÷ baseline" "peak MiB"
for sizes in "8000 6000 4000 3000 2000 1500" "2000 60000 2000 30000 0 15000"; do
  read -r w1 h1 w2 h2 x y <<<"$sizes"
  bg="$work/bg.bmp" fg="$work/fg.bmp"
  "$build/tools/make_pictures" "$bg" "$w1" "$h1" "$fg" "$w2" "$h2"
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

# The frames of a video, each composited onto the same background, as many at once as there are
# cores: the generated foreground at 40 140, then a photographed shot (bench/photo_shot.py: a
# photograph on a lit, noisy backdrop with a soft, hairy edge) at the pair the suggestion gives it,
# at 0 255 (every pixel that is not plainly opaque partly transparent) and at 254 255 (nearly all
# opaque). The frames of a case are copies of one picture; bluekey's time does not depend on which.
frames=${FRAMES:-120}
cores=$(nproc)
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ -w /dev/shm ]; then
  video=$(mktemp -d /dev/shm/bluekey-bench.XXXXXX)
  trap 'rm -rf "$work" "$video"' EXIT
  where="tmpfs (/dev/shm)"
else
  video="$work/video"
  mkdir "$video"
  where="$(stat -f -c %T "$work") (no tmpfs at /dev/shm)"
fi
mkdir -p "$video/frames" "$video/out"
"$build/tools/make_pictures" "$video/bg.bmp" 1920 1080 "$video/generated.bmp" 1920 1080
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$root/bench/photo_shot.py" "$video/shot.bmp"
read -r suggestedMin suggestedMax < <("$build/bench/suggested_pair" "$video/shot.bmp")
for ((i = 1; i <= frames; i++)); do printf '%04d.bmp\n' "$i"; done >"$video/names"
# bluekey over every frame at the thresholds $thresholds; the CPU time of all its processes (user
# and system) goes to $work/cpu.
bluekeyFrames() {
  /usr/bin/time -f '%U %S' -o "$work/cpu" xargs -P "$cores" -I{} "$build/bluekey" "$video/bg.bmp" \
    "$video/frames/{}" "$video/out/{}" 0 0 $thresholds <"$video/names"
}
# The floor writes every output as a copy of the background through memory in 1 MiB blocks, one
# process a frame, as bluekey reads and writes its blocks, and reads every frame.
floorFrames() {
  xargs -P "$cores" -I{} dd if="$video/bg.bmp" of="$video/out/{}" bs=1M status=none <"$video/names"
  cat "$video"/frames/*.bmp >/dev/null
}
# ffmpeg keys out the backdrop's colour (the generated foreground's is #233CE1) and lays the rest
# over the background looped for every frame; it uses every core by itself.
ffmpegFrames() {
  ffmpeg -nostdin -v error -loop 1 -i "$video/bg.bmp" -framerate 25 -i "$video/frames/%04d.bmp" \
    -filter_complex '[1:v]chromakey=0x233CE1:0.12:0.08[k];[0:v][k]overlay=shortest=1,format=bgr24' \
    -y "$video/out/%04d.bmp"
}
have_ffmpeg=0
command -v ffmpeg >/dev/null && have_ffmpeg=1
echo
echo "frames on $where"
printf '%-34s %10s %10s %12s %14s\n' "$frames frames of 1920x1080" "frames/s" "seconds" "÷ floor" "CPU ms/frame"
for frameCase in "generated 40 140" "shot $suggestedMin $suggestedMax" "shot 0 255" "shot 254 255"; do
  read -r picture thresholds <<<"$frameCase"
  for name in $(cat "$video/names"); do cp "$video/$picture.bmp" "$video/frames/$name"; done
  : >"$work/times"
  # The floor and bluekey take turns at going first, run by run.
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      f=$(seconds floorFrames)
      b=$(seconds bluekeyFrames)
    else
      b=$(seconds bluekeyFrames)
      f=$(seconds floorFrames)
    fi
    c=$(awk '{print $1 + $2}' "$work/cpu")
    m=0
    [ $have_ffmpeg = 0 ] || [ "$picture" != generated ] || m=$(seconds ffmpegFrames)
    echo "$b $f $m $c" >>"$work/times"
  done
  "$build/bluekey" "$video/bg.bmp" "$video/$picture.bmp" "$video/bluekey.bmp" 0 0 $thresholds
  "$build/bench/baseline" "$video/bg.bmp" "$video/$picture.bmp" "$video/baseline.bmp" 0 0 $thresholds
  cmp -s "$video/bluekey.bmp" "$video/baseline.bmp" ||
    { echo "bluekey and the baseline differ on $picture at $thresholds" >&2; exit 1; }
  b=$(cut -d' ' -f1 "$work/times" | median)
  f=$(cut -d' ' -f2 "$work/times" | median)
  m=$(cut -d' ' -f3 "$work/times" | median)
  c=$(cut -d' ' -f4 "$work/times" | median)
  label="$picture at $thresholds"
  [ "$frameCase" != "shot $suggestedMin $suggestedMax" ] || label="$label (suggested)"
  printf '%-34s %10.1f %10.3f %12.3f %14.2f   %s\n' "bluekey, $label" \
    "$(echo "$frames $b" | awk '{print $1 / $2}')" "$b" "$(echo "$b $f" | awk '{print $1 / $2}')" \
    "$(echo "$c $frames" | awk '{print 1000 * $1 / $2}')" "$(load)"
  printf '%-34s %10.1f %10.3f %12.3f\n' "I/O floor, $cores at once" "$(echo "$frames $f" | awk '{print $1 / $2}')" "$f" 1
  if [ $have_ffmpeg = 1 ] && [ "$picture" = generated ]; then
    printf '%-34s %10.1f %10.3f %12.3f\n' "ffmpeg chromakey + overlay" "$(echo "$frames $m" | awk '{print $1 / $2}')" "$m" "$(echo "$m $f" | awk '{print $1 / $2}')"
  fi
done
cp "$video/shot.bmp" "$work/shot.bmp"
rm -rf "$video"
echo
"$build/bench/kernel_bench" --shot="$work/shot.bmp" --benchmark_filter=keyAndBlend 2>/dev/null |
  grep -E '^(kernel|keyAndBlend)'
