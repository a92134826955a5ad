#!/usr/bin/env bash
# Runs the example in run/, a working directory with an output/ folder, draws
# its pictures from what the run leaves there, then runs the adaptive
# relaxation of the example in run/adaptive/ and the moment method in
# run/moments/, draws their pictures, puts the three methods' proved bounds
# side by side and says where the results are.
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

echo "The moment method on the example..." >&2
mkdir -p "$top/run/moments/output"
cd "$top/run/moments"
"$build/occlp" --method moments
gnuplot "$top/plots/moments.gp" < /dev/null

bound() { sed -n "s/^$2: //p" "$1"; }
{
  echo "Proved bounds of the example's optimal cost 9 - 8 ln 2 = 3.45482255552:"
  echo "  grid method (N = 250):   lower $(bound "$top/run/output/bound.txt" 'proved lower bound of the exact LP optimum')"
  echo "  adaptive method:         lower $(bound "$top/run/adaptive/output/bound.txt" 'proved lower bound of the optimal cost')," \
    "upper $(bound "$top/run/adaptive/output/bound.txt" 'proved upper bound of the optimal cost')"
  echo "  moment method:           lower $(bound "$top/run/moments/output/bound.txt" 'proved lower bound of the optimal cost')," \
    "upper $(bound "$top/run/moments/output/bound.txt" 'proved upper bound of the optimal cost')"
} >&2

echo "Results: $top/run/test.lp (the linear program), $top/run/output/turnpike.pov (the scene)," \
  "$top/run/output/bound.txt (the proved bound) and the pictures $top/run/output/turnpike.png," \
  "measure.png and terminal.png; the adaptive relaxation's proved bracket in" \
  "$top/run/adaptive/output/bound.txt and its picture $top/run/adaptive/output/adaptive.png;" \
  "the moment method's in $top/run/moments/output/bound.txt and $top/run/moments/output/moments.png." >&2
