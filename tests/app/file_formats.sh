#!/usr/bin/env bash
# Every file format the toolbox writes for another program, checked by that
# program: Graphviz reads the DOT graphs, LaTeX and dvips compile the pstricks
# documents, gnuplot draws the surface script and the run's plots in batch
# mode, POV-Ray renders the run's scene.
#   tests/app/file_formats.sh WRITER
set -euo pipefail
writer=$(realpath "$1")
top=$(cd "$(dirname "$0")/../.." && pwd)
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
for plot in measure terminal adaptive; do
  gnuplot "$top/plots/$plot.gp" < /dev/null 2>> gnuplot.err || fail "gnuplot rejects plots/$plot.gp: $(cat gnuplot.err)"
done
grep -qi -e warning -e error gnuplot.err && fail "gnuplot: $(cat gnuplot.err)"
for png in surface.png output/measure.png output/terminal.png output/adaptive.png; do
  [ -s "$png" ] || fail "gnuplot wrote no $png"
done
echo "gnuplot: surface.gp with data.dat, plots/measure.gp, plots/terminal.gp, plots/adaptive.gp"

# The scene of a run, as a plain pixmap to look at its colours: besides the
# white background and the grey frame and labels, the cells with mass (warm
# colours) and the trajectory's cells (blue) must show.
povray +I"$top/scenes/turnpike.pov" +Oscene.ppm +FP +W400 +H300 -D > povray.log 2>&1 || fail "povray: $(tail -20 povray.log)"
grep -qi -e "error" -e "undeclared" -e "warning:" povray.log && fail "povray: $(grep -i -A3 -e error -e warning povray.log)"
colours=$(tail -c $((400 * 300 * 3)) scene.ppm | od -An -v -tx1 -w3 | sort -u | awk '!($1 == $2 && $2 == $3)' | wc -l)
[ "$colours" -ge 3 ] || fail "the scene shows no cells: $colours colours besides greys"
echo "povray: scenes/turnpike.pov with output/turnpike.pov and output/vrai.pov ($colours colours besides greys)"
