#!/usr/bin/env bash
# Runs the real occlp at full size in a fresh directory and checks what its
# users see: standard output, "test.lp" (read back by glpsol and solved again
# by CLP, an independent solver), and the scene; then the example's problem
# file, which must give the same "test.lp" and scene.
#   occlp_end_to_end.sh OCCLP EXAMPLES_DIRECTORY
set -euo pipefail
occlp=$(realpath "$1")
examples=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
check() { # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

mkdir output
status=0
"$occlp" > stdout.txt 2> stderr.txt || status=$?
check "exit status 0" test "$status" -eq 0

# Standard output.
check "the first line is two blanks and the first test function" test "$(sed -n 1p stdout.txt)" = "  1"
check "the second line is the operator of 1" test "$(sed -n 2p stdout.txt)" = "0"
check "x^5 and its operator are listed" grep -qx 'x^5' stdout.txt
check "18 separator lines" test "$(grep -cx -- '-------------' stdout.txt)" -eq 18
check "GLPK reports an optimal solution" grep -q 'OPTIMAL LP SOLUTION FOUND' stdout.txt
check "GLPK's messages follow the 30 lines of the listing" \
  test "$(sed -n '31p' stdout.txt)" = "Writing problem data to 'test.lp'..."

# The exported program, read back by GLPK's own reader.
check "glpsol reads test.lp" glpsol --lp test.lp --check > glpsol.txt 2>&1
check "970 rows and 62,750 columns" grep -q '^970 rows, 62750 columns' glpsol.txt
rows=$(grep -o '^ [A-Za-z_0-9]*:' test.lp | tr -d ' :')
check "971 rows with the objective" test "$(echo "$rows" | wc -l)" -eq 971
check "the named rows come first, in order" test "$(echo "$rows" | sed -n 2,5p | tr '\n' ' ')" = \
  "temporelle_i temporelle_s contrainte_i_0 contrainte_s_0 "
check "the columns mu1 and nu250 are there" sh -c 'grep -qw mu1 test.lp && grep -qw nu250 test.lp'

# The optimal value: GLPK's, CLP's, and the example's true cost 9 - 8 ln 2.
glpk_value=$(grep -E '^\*? *[0-9]+: obj = ' stdout.txt | tail -1 | sed -E 's/.*obj = *([-0-9.e+]+).*/\1/')
clp test.lp -primalsimplex > clp.txt 2>&1 || true
clp_value=$(grep -E '^Optimal objective' clp.txt | sed -E 's/Optimal objective ([-0-9.e+]+).*/\1/')
echo "GLPK: $glpk_value, CLP: $clp_value"
check "CLP finds the same optimum to 1e-5" awk -v a="$glpk_value" -v b="$clp_value" \
  'BEGIN { d = a - b; if (d < 0) d = -d; exit !(b != "" && d <= 1e-5 * (b < 0 ? -b : b)) }'
check "the optimum is a lower bound of 9 - 8 ln 2" awk -v a="$glpk_value" 'BEGIN { exit !(a <= 9 - 8 * log(2)) }'
# The example's optimum, pinned: a program built wrongly but solved alike by
# GLPK and CLP would still differ from it.
lp_value=$(sed -n 's/^LP optimum reported by the simplex (not proved): //p' output/bound.txt)
check "the optimum is 3.312888487 to 1e-8" awk -v a="$lp_value" \
  'BEGIN { d = a - 3.3128884874; if (d < 0) d = -d; exit !(a != "" && d <= 1e-8 * 3.3128884874) }'

# The certified bound, proved from the duals, against GLPK's value.
bound=$(sed -n 's/^proved lower bound of the exact LP optimum: //p' output/bound.txt)
echo "proved bound: $bound"
check "output/bound.txt holds a proved bound" test -n "$bound"
check "the bound is within 1e-6 of GLPK's value and below 9 - 8 ln 2" awk -v a="$glpk_value" -v b="$bound" \
  'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= 1e-6 * a && b <= 9 - 8 * log(2)) }'
check "no warning about the simplex's value" sh -c '! grep -q WARNING stderr.txt'

# The scene.
check "the scene's frame line" test "$(head -1 output/turnpike.pov)" = "object{ Superboxvide(0,0,0,20,70,12,1,0.01 ) }"
check "the scene has the nu separator" grep -qx '// ici nu ---------' output/turnpike.pov

# The example as a problem file, solved as its [solve] table says (the grid
# method at N = 250 with GLPK): the same program and scene, byte for byte.
mkdir from_file from_file/output
(cd from_file && "$occlp" solve "$examples/turnpike.toml" > stdout.txt 2> stderr.txt) || status=$?
check "occlp solve examples/turnpike.toml: exit status 0" test "$status" -eq 0
check "the file's test.lp is the default run's" cmp -s test.lp from_file/test.lp
check "the file's scene is the default run's" cmp -s output/turnpike.pov from_file/output/turnpike.pov
check "the file's bound is the default run's" \
  test "$(head -2 output/bound.txt)" = "$(head -2 from_file/output/bound.txt)"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
