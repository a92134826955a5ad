#!/usr/bin/env bash
# Runs the example in run/, a working directory with an output/ folder, draws
# its pictures from what the run leaves there, and says where the results are.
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
echo "Results: $top/run/test.lp (the linear program), $top/run/output/turnpike.pov (the scene)," \
  "$top/run/output/bound.txt (the proved bound) and the pictures $top/run/output/turnpike.png," \
  "measure.png and terminal.png." >&2
