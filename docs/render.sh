#!/usr/bin/env bash
# Renders the pictures of the README from the bundled examples: the foreground, its key matte, the
# background and the composite, as PNG files in docs/. One command: docs/render.sh
#
# Needs ImageMagick's convert for the PNG files (Debian package "imagemagick"); set CONVERT to use
# another one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
convert=${CONVERT:-/usr/bin/convert}
version=$("$convert" -version 2>/dev/null || true)
[[ $version == *ImageMagick* ]] ||
  { echo "render.sh: needs ImageMagick's convert (apt-get install imagemagick)" >&2; exit 1; }

# The operands that the README's quick start uses.
operands=(150 80 40 140)

cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j --target bluekey key_matte >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/build/bluekey" "$root/examples/background.bmp" "$root/examples/foreground.bmp" \
  "$work/composite.bmp" "${operands[@]}"
"$root/build/tools/key_matte" "$root/examples/foreground.bmp" "$work/matte.bmp" "${operands[2]}" \
  "${operands[3]}"

for picture in "$root/examples/foreground.bmp" "$work/matte.bmp" "$root/examples/background.bmp" \
  "$work/composite.bmp"; do
  name=$(basename "$picture" .bmp)
  "$convert" "$picture" -strip "$root/docs/$name.png"
done
echo "rendered docs/foreground.png, docs/matte.png, docs/background.png, docs/composite.png"
