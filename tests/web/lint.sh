#!/bin/sh
# Every script of the tuner page, its build steps, its tests and its benchmark, and the step that
# makes the documents into HTML (docs/): node parses each (node --check), then ESLint holds them to
# its recommended rules (eslint.config.mjs beside this file), where `npm ci` in this folder has
# installed it.
#   tests/web/lint.sh [--if-present]     (with --if-present, exits 77 when ESLint is missing)
set -eu
cd "$(dirname "$0")/../.."
folders="web tests/web bench docs"
count=0
for script in $(find $folders -path '*/node_modules' -prune -o \( -name '*.js' -o -name '*.mjs' \) -print); do
  node --check "$script"
  count=$((count + 1))
done
echo "node --check: $count scripts parse"
eslint=tests/web/node_modules/.bin/eslint
if [ ! -x "$eslint" ]; then
  echo "eslint (npm ci in tests/web) is not installed"
  if [ "${1:-}" = --if-present ]; then
    # Where CTest runs it, its note says why after the tests.
    [ -z "${BLUEKEY_TEST_NOTE:-}" ] ||
      echo "skipped after node --check: ESLint is not installed (npm ci --prefix tests/web installs it)" \
        >"$BLUEKEY_TEST_NOTE"
    exit 77
  fi
  exit 1
fi
"$eslint" --max-warnings 0 --config tests/web/eslint.config.mjs $folders
echo "eslint: no problem"
