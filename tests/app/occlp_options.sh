#!/usr/bin/env bash
# The real program's command line: help and version on standard output; bad
# input gets one line on standard error, exit status 2 and no file written;
# a small grid runs with either solver and finds the same optimum.
#   occlp_options.sh OCCLP
set -euo pipefail
occlp=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir output

fail() { echo "FAILED: $*" >&2; exit 1; }

"$occlp" --help > help.txt || fail "--help exits with an error"
grep -q -- "--solver glpk|clp" help.txt || fail "--help lists no options"
"$occlp" --version | grep -q "^occlp " || fail "--version"
rm help.txt

for words in "--frob" "--grid" "--grid x" "--grid 1" "--grid 1000000" "--solver" "--solver cplex" "extra" \
  "--method" "--method sdp" "--method adaptive --tolerance 0" "--method adaptive --tolerance nan" \
  "--method adaptive --max-columns 10"; do
  status=0
  # shellcheck disable=SC2086
  "$occlp" $words > out.txt 2> err.txt || status=$?
  [ "$status" -eq 2 ] || fail "occlp $words: exit status $status, not 2"
  [ "$(wc -l < err.txt)" -eq 1 ] || fail "occlp $words: not one line on standard error: $(cat err.txt)"
  [ ! -s out.txt ] || fail "occlp $words: wrote standard output"
  rm out.txt err.txt
  [ -z "$(ls -A . output)" ] || [ "$(ls -A)" = output ] || fail "occlp $words wrote files: $(ls -A . output)"
  [ -z "$(ls -A output)" ] || fail "occlp $words wrote into output/: $(ls -A output)"
done
echo "bad input: exit status 2, one line, no file"

value() { sed -n 's/^LP optimum reported by the simplex (not proved): //p' output/bound.txt; }
"$occlp" --grid 20 > glpk.out 2> glpk.err || fail "occlp --grid 20: $(tail -3 glpk.err)"
[ -s test.lp ] || fail "occlp --grid 20 wrote no test.lp"
glpk=$(value)
rm test.lp
"$occlp" --grid 20 --solver clp --no-export > clp.out 2> clp.err || fail "occlp --solver clp: $(tail -3 clp.err)"
[ ! -e test.lp ] || fail "--no-export wrote test.lp"
grep -q "Clp0000I Optimal" clp.err || fail "CLP's log is not on standard error"
grep -q "Clp" clp.out && fail "CLP wrote on standard output"
clp=$(value)
awk -v a="$glpk" -v b="$clp" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 1e-7 * a) }' ||
  fail "GLPK $glpk and CLP $clp differ"
for f in turnpike.pov bound.txt mu.txt nu.txt vrai.pov; do [ -s "output/$f" ] || fail "no output/$f with CLP"; done
echo "grid 20: GLPK $glpk, CLP $clp"

# The adaptive method: its report in output/bound.txt, the data of its
# picture, progress on standard error only.
rm -f output/*
"$occlp" --method adaptive --tolerance 1e-3 > adaptive.out 2> adaptive.err || fail "occlp --method adaptive: $(tail -3 adaptive.err)"
[ ! -s adaptive.out ] || fail "the adaptive method wrote on standard output"
grep -q "^adaptive: round 1, " adaptive.err || fail "no progress on standard error"
bound=$(sed -n 's/^proved lower bound of the optimal cost: //p' output/bound.txt)
awk -v b="$bound" 'BEGIN { exit !(b != "" && b <= 9 - 8 * log(2) && 9 - 8 * log(2) - b < 1e-3) }' ||
  fail "the adaptive bound $bound is not within 1e-3 below 9 - 8 ln 2"
upper=$(sed -n 's/^proved upper bound of the optimal cost: //p' output/bound.txt)
awk -v u="$upper" 'BEGIN { exit !(u != "" && u >= 9 - 8 * log(2) && u - (9 - 8 * log(2)) < 1e-3) }' ||
  fail "the adaptive upper bound $upper is not within 1e-3 above 9 - 8 ln 2"
for f in adaptive_cells.txt adaptive_marginal.txt turnpike_control.csv; do [ -s "output/$f" ] || fail "no output/$f"; done
[ ! -e test.lp ] && [ ! -e output/turnpike.pov ] || fail "the adaptive method wrote the grid method's files"
echo "adaptive: proved [$bound, $upper]"
