#!/usr/bin/env bash
# Scores the threshold suggestion against shots with a known matte: makes the shots from
# scikit-image's sample photographs (in a temporary folder, removed at the end), then prints, for
# each, the matte error of the suggested thresholds beside that of the best pair there is.
#
#   bench/suggest/run.sh [SUGGEST_SCORE [SEED]]
#
# SUGGEST_SCORE is the scoring program (default build/suggest_score, built by
# `cmake --build build --target suggest_score`); another SEED makes other shots of the same kinds.
# Needs Python 3 with NumPy, SciPy, Pillow and scikit-image (Debian: python3-skimage python3-pil).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
score=${1:-build/suggest_score}
seed=${2:-1000}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mapfile -t names < <("$python" "$here/make_shots.py" "$folder" "$seed")
"$score" "$folder" "${names[@]}"
