#!/usr/bin/env bash
# Runs the example in run/, a working directory with an output/ folder, draws
# its pictures from what the run leaves there, then runs the adaptive
# relaxation of the example in run/adaptive/ and draws its picture, and says
# where the results are.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}

mkdir -p "$top/run/output"
cd "$top/run"
"$build/occlp"

echo "Drawing the pictures..." >&2
povray +I"$top/scenes/turnpike.pov" +Ooutput/turnpike.png +W1200 +H900 -D +A0.3 > output/povray.log 2>&1 ||
  { cat output/povray.log >&2; exit 1; }
gnuplot "$top/plots/measure.gp" < /dev/null
gnuplot "$top/plots/terminal.gp" < /dev/null

echo "The adaptive relaxation of the example..." >&2
mkdir -p "$top/run/adaptive/output"
cd "$top/run/adaptive"
"$build/occlp" --method adaptive
gnuplot "$top/plots/adaptive.gp" < /dev/null
# The bracket of the optimal cost that the adaptive run proved.
grep -E '^proved (lower|upper) bound|^relative width' output/bound.txt >&2

echo "Results: $top/run/test.lp (the linear program), $top/run/output/turnpike.pov (the scene)," \
  "$top/run/output/bound.txt (the proved bound) and the pictures $top/run/output/turnpike.png," \
  "measure.png and terminal.png; the adaptive relaxation's proved bracket in" \
  "$top/run/adaptive/output/bound.txt and its picture $top/run/adaptive/output/adaptive.png." >&2
