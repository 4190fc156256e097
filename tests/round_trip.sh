#!/usr/bin/env bash
# Round trip through the tools people make their bitmaps with: one picture pair made as PNG, written
# as bitmaps by ImageMagick's default writer (a V5 header), ImageMagick's BMP3: writer (the classic
# header) and Pillow, and the same pair carrying an sRGB colour profile, as photos do, through
# ImageMagick's default writer (which keeps the profile after the pixels); each pair, and mixed
# pairs, composited by bluekey; every output read back by ImageMagick, Pillow and ffmpeg. All must
# decode to the same pixels, with no warning, and every writer, reader and run must succeed.
#
#   tests/round_trip.sh [--if-present] BLUEKEY
#
# Needs ImageMagick's convert (Debian: imagemagick; CONVERT names another one), a Python 3 with
# Pillow (Debian: python3-pil; PYTHON names another one) and ffmpeg (Debian: ffmpeg). With --if-present, missing tools make it
# exit 77, which CTest reports as a skip; without it they are a failure.
set -euo pipefail

ifPresent=0
if [ "${1:-}" = --if-present ]; then
  ifPresent=1
  shift
fi
[ $# -eq 1 ] || { echo "usage: round_trip.sh [--if-present] BLUEKEY" >&2; exit 2; }
bluekey=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

missing() {
  echo "round_trip.sh: $1" >&2
  if [ $ifPresent -eq 1 ]; then
    # Where CTest runs it, its note says why after the tests.
    [ -z "${BLUEKEY_TEST_NOTE:-}" ] || echo "skipped: $1" >"$BLUEKEY_TEST_NOTE"
    exit 77
  fi
  exit 1
}
convert=${CONVERT:-/usr/bin/convert}
[[ $("$convert" -version 2>/dev/null || true) == *ImageMagick* ]] ||
  missing "needs ImageMagick's convert (apt-get install imagemagick)"
python=
for candidate in ${PYTHON:-python3 /usr/bin/python3}; do
  if "$candidate" -c 'import PIL' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || missing "needs Python 3 with Pillow (apt-get install python3-pil)"
command -v ffmpeg >/dev/null || missing "needs ffmpeg (apt-get install ffmpeg)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "round_trip.sh: $*" >&2
  exit 1
}

# The pair: a noisy gradient, and a soft-edged subject in front of a noisy blue backdrop. The noise
# gives thousands of colours, so no writer falls back to a palette.
"$convert" -size 160x120 gradient:orange-purple -attenuate 0.4 +noise Uniform -alpha off -depth 8 background.png
"$convert" -size 90x70 xc:'#1030e0' -fill '#c08040' -draw 'circle 45,35 45,8' -blur 0x3 \
  -attenuate 0.3 +noise Uniform -alpha off -depth 8 foreground.png

# The same pictures with an sRGB profile embedded, made by Pillow (no profile file needed).
for picture in background foreground; do
  "$python" -c 'import sys; from PIL import Image, ImageCms
icc = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
Image.open(sys.argv[1]).convert("RGB").save(sys.argv[2], icc_profile=icc)' "$picture.png" "$picture.icc.png"
done

# Each writer, and the info header size it must write (bytes 14..17).
declare -A infoSize=([magick]=124 [bmp3]=40 [pillow]=40 [icc]=124)
for picture in background foreground; do
  "$convert" "$picture.png" "$picture.magick.bmp"
  "$convert" "$picture.icc.png" "$picture.icc.bmp"
  "$convert" "$picture.png" "BMP3:$picture.bmp3.bmp"
  "$python" -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert("RGB").save(sys.argv[2])' \
    "$picture.png" "$picture.pillow.bmp"
  for writer in "${!infoSize[@]}"; do
    file=$picture.$writer.bmp
    size=$(od -An -tu4 -j14 -N4 "$file" | tr -d ' ')
    bits=$(od -An -tu2 -j28 -N2 "$file" | tr -d ' ')
    [ "$size" = "${infoSize[$writer]}" ] && [ "$bits" = 24 ] ||
      fail "$writer wrote $file with a $size-byte info header and $bits bits per pixel"
  done
  # The profile: colour-space type "MBED" (bytes 70..73), stored after the pixel array, which
  # ends where the file would without it.
  file=$picture.icc.bmp
  space=$(od -An -c -j70 -N4 "$file" | tr -d ' ')
  offset=$(od -An -tu4 -j10 -N4 "$file" | tr -d ' ')
  image=$(od -An -tu4 -j34 -N4 "$file" | tr -d ' ')
  profile=$(od -An -tu4 -j126 -N4 "$file" | tr -d ' ')
  [ "$space" = DEBM ] && [ $((14 + profile)) -ge $((offset + image)) ] &&
    [ "$(stat -c %s "$file")" -gt $((offset + image)) ] ||
    fail "ImageMagick wrote $file without a profile after its pixels"
done

# Every writer's pair, and mixed pairs each way; the profiles on either side.
pairs=(magick:magick bmp3:bmp3 pillow:pillow magick:bmp3 bmp3:magick pillow:magick icc:icc icc:bmp3
  bmp3:icc)
for pair in "${pairs[@]}"; do
  b=${pair%%:*} f=${pair##*:}
  out=out.$b.$f.bmp
  "$bluekey" "background.$b.bmp" "foreground.$f.bmp" "$out" 40 30 40 140 ||
    fail "bluekey failed on the $b background and the $f foreground"
  "$convert" "$out" -depth 8 "rgb:$out.magick.rgb" || fail "ImageMagick cannot read $out"
  "$python" -c 'import sys; from PIL import Image; open(sys.argv[2], "wb").write(Image.open(sys.argv[1]).convert("RGB").tobytes())' \
    "$out" "$out.pillow.rgb" || fail "Pillow cannot read $out"
  ffmpeg -nostdin -v warning -i "$out" -f rawvideo -pix_fmt rgb24 -y "$out.ffmpeg.rgb" 2>ffmpeg.log ||
    fail "ffmpeg cannot read $out"
  [ ! -s ffmpeg.log ] || fail "ffmpeg warns on $out: $(cat ffmpeg.log)"
  [ "$(stat -c %s "$out")" = "$(stat -c %s "background.$b.bmp")" ] ||
    fail "$out is not as long as its background"
done

"$convert" background.png -depth 8 rgb:background.rgb
first=out.magick.magick.bmp.magick.rgb
cmp -s "$first" background.rgb && fail "the composite is the background: nothing was laid over it"
for decoded in out.*.rgb; do
  cmp -s "$first" "$decoded" || fail "$decoded differs from $first"
done
echo "round trip: ${#pairs[@]} composites, each read back by ImageMagick, Pillow and ffmpeg: all the same"
