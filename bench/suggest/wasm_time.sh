#!/usr/bin/env bash
# Times the threshold suggestion on a photographed 3840 x 2160 shot (bench/photo_shot.py's frame,
# scaled up), native and as WebAssembly compiled with the page's flags (web/CMakeLists.txt), run
# by node.
#
#   bench/suggest/wasm_time.sh   (needs emscripten, nodejs, python3-skimage and python3-pil)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export NODE_PATH=/usr/share/nodejs
work=$(mktemp -d "${TMPDIR:-/var/tmp}/bluekey-suggest-time.XXXXXX")
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/bench/photo_shot.py" "$work/hd.bmp"
/usr/bin/python3 -c 'import sys; from PIL import Image
Image.open(sys.argv[1]).resize((3840, 2160), Image.BICUBIC).save(sys.argv[2])' "$work/hd.bmp" "$work/4k.bmp"
sources=("$root/bench/suggest/time_suggest.cpp" "$root/src/suggest.cpp" "$root/src/suggest/"*.cpp
  "$root/src/keying.cpp" "$root/src/bitmap.cpp" "$root/src/streams.cpp" "$root/tests/fixtures.cpp")
includes=(-I"$root/src" -I"$root/bench" -I"$root/tests")
g++ -std=c++20 -O2 "${includes[@]}" "${sources[@]}" -o "$work/time_native"
em++ -std=c++20 -O3 -msimd128 "${includes[@]}" "${sources[@]}" -sALLOW_MEMORY_GROWTH=1 \
  -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1 -o "$work/time_wasm.js"
for picture in hd 4k; do
  echo "native: $("$work/time_native" "$work/$picture.bmp" 15)"
  echo "wasm:   $(node "$work/time_wasm.js" "$work/$picture.bmp" 15)"
done
