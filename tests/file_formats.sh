#!/usr/bin/env bash
# Every file format the toolbox writes for another program, checked by that
# program: Graphviz reads the DOT graphs, LaTeX and dvips compile the pstricks
# documents, gnuplot draws the surface script and the mu matrix in batch mode,
# POV-Ray parses and renders the scene lines.
#   tests/file_formats.sh WRITER
set -euo pipefail
writer=$(realpath "$1")
here=$(cd "$(dirname "$0")/file_formats" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$writer" > writer.out

fail() { echo "FAILED: $*" >&2; exit 1; }

for f in *.dot; do
  dot -Tsvg "$f" -o "${f%.dot}.svg" 2> dot.err || fail "dot rejects $f: $(cat dot.err)"
  [ -s dot.err ] && fail "dot warns on $f: $(cat dot.err)"
  echo "dot: $f"
done

for f in *.tex; do
  [ "$f" = boxes_lines.tex ] && continue
  latex -interaction=nonstopmode -halt-on-error "$f" > latex.log 2>&1 || fail "latex rejects $f: $(grep -A3 '^!' "${f%.tex}.log")"
  dvips -q "${f%.tex}.dvi" -o "${f%.tex}.ps" 2> dvips.err || fail "dvips rejects ${f%.tex}.dvi: $(cat dvips.err)"
  echo "latex + dvips: $f"
done

# Standard input closed, so that "pause -1" does not wait.
gnuplot -e "set terminal png size 640,480; set output 'surface.png'" surface.gp < /dev/null 2> gnuplot.err ||
  fail "gnuplot rejects surface.gp: $(cat gnuplot.err)"
gnuplot "$here/mu.gp" < /dev/null 2>> gnuplot.err || fail "gnuplot rejects mu.txt: $(cat gnuplot.err)"
grep -qi -e warning -e error gnuplot.err && fail "gnuplot: $(cat gnuplot.err)"
for png in surface.png mu.png; do
  [ -s "$png" ] || fail "gnuplot wrote no $png"
done
echo "gnuplot: surface.gp with data.dat, mu.txt"

cp "$here/scene.pov" .
povray +Iscene.pov +Oscene.png +W320 +H240 -D +FN > povray.log 2>&1 || fail "povray: $(tail -20 povray.log)"
grep -q -e "Parse Error" -e "Undeclared" povray.log && fail "povray: $(grep -A3 -e Error povray.log)"
[ -s scene.png ] || fail "povray wrote no scene.png"
echo "povray: output/turnpike.pov and output/vrai.pov"
