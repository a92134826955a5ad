#!/usr/bin/env bash
# No file of the libraries calls, through others, back into itself: from the
# objects of the given static libraries, an edge runs from each object to
# every object that defines a symbol it uses, and tsort finds any loop.
#   tests/call_circles.sh LIBRARY.a ...
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for library in "$@"; do
  mkdir "$work/$(basename "$library" .a)"
  (cd "$work/$(basename "$library" .a)" && ar x "$(realpath "$library")")
done
cd "$work"
for object in */*.o; do
  nm --defined-only "$object" | awk -v o="$object" '$2 ~ /^[TDBR]$/ { print $3, o }'
done | sort > defined
for object in */*.o; do
  nm --undefined-only "$object" | awk -v o="$object" '{ print $2, o }'
done | sort > used
join defined used | awk '$2 != $3 { print $3, $2 }' | sort -u > calls
echo "$(wc -l < calls) calls between $(ls */*.o | wc -l) objects"
if ! tsort calls > /dev/null 2> loops; then
  echo "FAILED: a call circle:"
  sed 's/^tsort: //' loops
  exit 1
fi
echo "ok: no call circle"
