#!/usr/bin/env bash
# Solves every control problem of examples/ with the grid method (N = 250,
# CLP) and the adaptive method (tolerance 1e-6), and prints docs/methods.md's
# table: the known optimum, each method's proved lower bound, the adaptive
# method's proved upper bound and the bracket's relative width, and the wall
# times.
#   scripts/examples-table.sh [OCCLP]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
occlp=$(realpath "${1:-$top/build/occlp}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

seconds() { local start=$1; awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }'; }
echo "| example | optimal cost | grid N = 250 (CLP): proved bound | s | adaptive (1e-6): proved lower bound | proved upper bound | relative width | s |"
echo "|---|---|---|---|---|---|---|---|"
for file in "$top"/examples/*.toml; do
  grep -q '^\[dynamics\]' "$file" || continue
  # Problems of several states are in build/bench/plane_table's table, those
  # posed for the moment method in build/bench/moment_table's.
  [ "$(grep -c '^\[states\.' "$file")" -eq 1 ] || continue
  grep -q '^method = "moments"' "$file" && continue
  name=$(basename "$file" .toml)
  optimum=$(sed -n 's/^known_optimal_cost = \([-0-9.e+]*\).*/\1/p' "$file")
  start=$(date +%s.%N)
  status=0
  "$occlp" solve "$file" --method grid --grid 250 --solver clp --no-export > /dev/null 2> grid.log || status=$?
  # Data that read the time only the moment method takes: moment_table's.
  [ "$status" -eq 2 ] && grep -qF -- '--method moments takes it' grid.log && continue
  [ "$status" -eq 0 ] || { echo "grid $name failed: $(tail -2 grid.log)" >&2; exit 1; }
  grid_time=$(seconds "$start")
  grid=$(sed -n 's/^proved lower bound of the exact LP optimum: //p' output/bound.txt)
  start=$(date +%s.%N)
  "$occlp" solve "$file" --method adaptive --tolerance 1e-6 > /dev/null 2> adaptive.log ||
    { echo "adaptive $name failed: $(tail -2 adaptive.log)" >&2; exit 1; }
  adaptive_time=$(seconds "$start")
  adaptive=$(sed -n 's/^proved lower bound of the optimal cost: //p' output/bound.txt)
  upper=$(sed -n 's/^proved upper bound of the optimal cost: //p' output/bound.txt)
  upper=${upper%% (*}
  width=$(sed -n 's/^relative width of the bracket: //p' output/bound.txt)
  echo "| $name | $optimum | $grid | $grid_time | $adaptive | $upper | ${width:-–} | $adaptive_time |"
done
