#!/usr/bin/env bash
# Solves every control problem of examples/ as a user would, with no method
# named and --max-seconds 120, then with the other relaxation (the adaptive
# method where the default is the moment method, and the other way round)
# within 60 s, and prints docs/methods.md's table of the default method's
# bracket beside the other's. JOBS problems run at once (default 1: a
# timing table wants an idle machine).
#   scripts/defaults-table.sh [OCCLP] [JOBS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
occlp=$(realpath "${1:-$top/build/occlp}")
jobs=${2:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run in its own folder: "method|lower|upper|seconds|why it stopped".
solve() {
  local file=$1 seconds=$2 folder
  shift 2
  folder=$(mktemp -d "$work/run.XXXXXX")
  cd "$folder"
  local start status=0
  start=$(date +%s.%N)
  "$occlp" solve "$file" --max-seconds "$seconds" "$@" > /dev/null 2> err.txt || status=$?
  local elapsed lower upper method
  elapsed=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
  if [ "$status" -eq 2 ]; then
    echo "refused|–|–|–|$(tail -1 err.txt | sed 's/.*: //' | cut -c1-60)"
    return
  fi
  lower=$(sed -n 's/^proved lower bound of the optimal cost: //p' output/bound.txt | head -1)
  upper=$(sed -n 's/^proved upper bound of the optimal cost: //p' output/bound.txt | head -1)
  upper=${upper%% (*}
  method=moments
  grep -q '^LP value (not proved)' output/bound.txt && method=adaptive
  if grep -q '^proved lower bound of the exact LP optimum' output/bound.txt; then
    method=grid
    lower=$(sed -n 's/^proved lower bound of the exact LP optimum: //p' output/bound.txt)
  fi
  echo "$method|${lower:-none}|${upper:-none}|$elapsed|status $status"
}

row() {
  local file=$1 name optimum default other
  name=$(basename "$file" .toml)
  optimum=$(sed -n 's/^known_optimal_cost = \([-0-9.e+]*\).*/\1/p' "$file")
  default=$(solve "$file" 120)
  if [ "${default%%|*}" = moments ]; then other=$(solve "$file" 60 --method adaptive); else other=$(solve "$file" 60 --method moments); fi
  IFS='|' read -r m1 l1 u1 s1 _ <<< "$default"
  IFS='|' read -r m2 l2 u2 s2 _ <<< "$other"
  echo "| $name | ${optimum:-–} | $m1 | $l1 | $u1 | $s1 | $l2 | $u2 | $s2 |"
}
export -f solve row
export occlp work

echo "| example | optimal cost | default method | proved lower bound | proved upper bound | s | other method: lower | upper | s |"
echo "|---|---|---|---|---|---|---|---|---|"
for file in "$top"/examples/*.toml; do
  grep -q '^\[dynamics\]' "$file" && echo "$file"
done | xargs -P "$jobs" -I{} bash -c 'row "$1"' _ {} | sort
