#!/usr/bin/env bash
# Scores the threshold suggestion against shots with a known matte: makes the shots from
# scikit-image's sample pictures (in a temporary folder, removed at the end), then prints the
# matte error of the suggested thresholds beside that of the best pair there is: for each
# hand-made shot, the mean and worst ratio of each set and of each kind in it, the ten worst shots
# of the test set, and the warning's recall and precision in each set. Takes about five minutes on
# two cores.
#
#   bench/suggest/run.sh [SUGGEST_SCORE [SEED [tune|all]]]
#
# SUGGEST_SCORE is the scoring program (default build/suggest_score, built by
# `cmake --build build --target suggest_score`); another SEED makes other shots of the same kinds.
# "tune" makes and scores the hand-made and tune sets only (the test set is not even drawn), for
# working on the suggestion.
# Needs Python 3 with NumPy, SciPy, Pillow and scikit-image (Debian: python3-skimage python3-pil).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
score=${1:-build/suggest_score}
seed=${2:-1000}
sets=${3:-all}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$python" "$here/make_shots.py" "$folder" "$seed" "$sets"
"$score" "$folder" "$sets"
