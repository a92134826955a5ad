#!/usr/bin/env bash
# The real program on files: bad files get one line on standard error that
# names the file, exit status 2 and no file written; every example solves or
# integrates, its proved bound below the optimal cost the file states and
# close to it, its enclosures written as CSV and drawn by gnuplot.
#   occlp_files.sh OCCLP EXAMPLES_DIRECTORY
set -euo pipefail
occlp=$(realpath "$1")
examples=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAILED: $*" >&2; exit 1; }

# A bad file: "name|file text|command words|what the message must say".
good='name = "p"
horizon = 1.0
running_cost = "u^2"
[dynamics]
x = "u"
[states.x]
bounds = [-1.0, 2.0]
initial = 1.0
[controls.u]
bounds = [-2.0, 2.0]'
mkdir bad
printf '%s\n' "$good" > bad/good.toml
printf '%s\n' "$good" | sed 's/horizon = 1.0/horizon = nan/' > bad/nan.toml
printf '%s\n' "$good" | sed 's/x = "u"/x = "u*(1"/' > bad/syntax.toml
printf '%s\n' "$good" | sed 's/^name = "p"/name = "..\/p"/' > bad/name.toml
printf '%s\n' "$good" | sed 's/x = "u"/x = "u*y"/' > bad/variable.toml
printf '%s\n' "$good" | sed 's/x = "u"/x = "u\/x"/; s/bounds = \[-1.0, 2.0\]/bounds = [0.0, 2.0]/' > bad/unbounded.toml
printf '%s\n' "$good" | sed 's/running_cost = "u^2"/running_cost = "u^2+sqrt(x)"/' > bad/undefined.toml
printf '%s\n' "$good" | sed 's/running_cost = "u^2"/running_cost = "u^2+1e-400"/' > bad/tiny.toml
printf '%s\n' "$good" | sed 's/running_cost = "u^2"/running_cost = "-x^2"/' > bad/minus.toml
printf '%s\n' "$good" | sed 's/running_cost = "u^2"/running_cost = "cos(x*u)"/' > bad/two_variables.toml
printf '%s\n' "$good" | sed 's/running_cost = "u^2"/running_cost = "u^2 + sqrt(x^2 - 0.25)"/' > bad/inside.toml
printf '%s\n' "$good" | sed 's/running_cost = "u^2"/running_cost = "1\/0+u^2"/' > bad/division.toml
printf '%s\n' "$good" | sed 's/running_cost = "u^2"/running_cost = "abs(u)+u^2"/' > bad/kink.toml
printf '%s\n' "$good" | sed 's/running_cost = "u^2"/running_cost = "tanhh(x)+u^2"/' > bad/unknown.toml
printf '%s\n' "$good" | sed 's/horizon = 1.0/horizon = 1e300/' > bad/far_horizon.toml
printf '%s\n' "$good" | sed 's/running_cost = "u^2"/running_cost = "x^2+u^2"/; s/bounds = \[-1.0, 2.0\]/bounds = [-1e300, 1e300]/' > bad/wide.toml
printf 'name = "p"\nhorizon = [\n' > bad/not_toml.toml
printf '\xff\xfe\x00garbage' > bad/binary.toml
cases=(
  "solve bad/missing.toml|bad/missing.toml: no such file"
  "solve bad|bad: is a directory"
  "solve bad/nan.toml|bad/nan.toml:2:11: horizon must be a finite number, not nan"
  "solve bad/syntax.toml|bad/syntax.toml:5:5: the dynamics of x \"u*(1\": the expression ends too soon"
  "solve bad/name.toml|bad/name.toml:1:8: name names the output files"
  "solve bad/variable.toml|bad/variable.toml:5:5: the dynamics of x reads \"y\""
  "solve bad/tiny.toml|bad/tiny.toml:3:16: running_cost \"u^2+1e-400\" holds a constant too small for a double"
  "solve bad/minus.toml|bad/minus.toml:3:16: running_cost \"-x^2\": \"-x^2\" reads as (-x)^2: write -(x^2) or (-x)^2"
  "solve bad/not_toml.toml|bad/not_toml.toml:2:13: not TOML"
  "solve bad/binary.toml|bad/binary.toml:1:1: not TOML"
  "solve $examples/decay.toml|decay.toml: a problem file needs [dynamics]"
  "integrate $examples/turnpike.toml|turnpike.toml: an integration file needs [field]"
  "solve bad/good.toml --grid 5000|--grid 5000: a grid of 5000 parts needs about"
  "solve bad/good.toml --solver cplex|cplex"
  "solve bad/good.toml --frob|--frob"
  "solve bad/unbounded.toml --grid 10|bad/unbounded.toml: a constraint's coefficient is not bounded on the cell"
  "solve /dev/zero|/dev/zero: is not a regular file"
  "solve bad/undefined.toml --method adaptive|bad/undefined.toml: the running cost is not defined at u = -2, x = -1"
  "solve $examples/double_integrator.toml --method grid|double_integrator.toml: the grid method takes one state, and this problem has 2"
  "solve $examples/two_controls.toml --method adaptive|two_controls.toml: the adaptive method takes one control, a fixed final time and data that do not read the time t, and this problem has 2 controls (u, v) (--method moments takes it)"
  "solve $examples/minimum_time.toml --method grid|minimum_time.toml: the grid method takes one control, a fixed final time and data that do not read the time t, and this problem has a free final time"
  "solve bad/inside.toml --method moments|bad/inside.toml: the running cost u^2+sqrt(x^2-0.25) has a part of one variable that is not defined, or not smooth, over its bounds"
  "solve bad/division.toml --method moments|bad/division.toml: the running cost 1/0+u^2 divides by zero"
  "solve bad/kink.toml --method adaptive|bad/kink.toml: the adaptive method bounds the cells' interpolation error by the data's second derivatives"
  "solve bad/unknown.toml|bad/unknown.toml:3:16: running_cost \"tanhh(x)+u^2\": unknown function tanhh"
  "solve bad/far_horizon.toml --method moments|bad/far_horizon.toml: the semidefinite program's data reach 2e+300"
  "solve bad/wide.toml --method moments|bad/wide.toml: the semidefinite program's data reach"
  "solve bad/two_variables.toml --method moments|bad/two_variables.toml: the moment method takes polynomials and functions of one variable: the running cost cos(x*u) has a part of several variables"
)
for c in "${cases[@]}"; do
  words=${c%%|*}
  message=${c#*|}
  status=0
  # shellcheck disable=SC2086
  "$occlp" $words > out.txt 2> err.txt || status=$?
  [ "$status" -eq 2 ] || fail "occlp $words: exit status $status, not 2"
  [ "$(wc -l < err.txt)" -eq 1 ] || fail "occlp $words: not one line on standard error: $(cat err.txt)"
  grep -qF -- "$message" err.txt || fail "occlp $words: \"$(cat err.txt)\" does not say \"$message\""
  [ ! -s out.txt ] || fail "occlp $words: wrote standard output"
  rm out.txt err.txt
  [ "$(ls -A)" = bad ] || fail "occlp $words wrote files: $(ls -A)"
done
echo "bad files: exit status 2, one line with the place, no file"

# Each control problem: a proved bound at most the optimal cost the file
# states, and within 1e-2 of it. The files that name no method are solved
# by the adaptive one, the tightest (the example's file names the grid).
known() { sed -n 's/^known_optimal_cost = \([-0-9.e+]*\).*/\1/p' "$1"; }
for f in turnpike fixed_end terminal_cost start_box sinh; do
  status=0
  method=()
  [ "$f" = turnpike ] && method=(--method adaptive)
  "$occlp" solve "$examples/$f.toml" "${method[@]}" --tolerance 1e-3 > out.txt 2> err.txt || status=$?
  [ "$status" -eq 0 ] || fail "occlp solve $f.toml: $(tail -3 err.txt)"
  [ ! -s out.txt ] || fail "occlp solve $f.toml ${method[*]} wrote standard output"
  bound=$(sed -n 's/^proved lower bound of the optimal cost: //p' output/bound.txt)
  optimum=$(known "$examples/$f.toml")
  awk -v b="$bound" -v o="$optimum" 'BEGIN { exit !(b != "" && b <= o && o - b < 1e-2) }' ||
    fail "$f: the proved bound $bound is not within 1e-2 below $optimum"
  # The other side, where the end is free or a box: at least the optimum.
  upper=$(sed -n 's/^proved upper bound of the optimal cost: \([-0-9.e+]*\)$/\1/p' output/bound.txt)
  grep -q '^proved upper bound of the optimal cost: ' output/bound.txt || fail "$f: no upper bound line"
  if [ -n "$upper" ]; then
    awk -v u="$upper" -v o="$optimum" 'BEGIN { exit !(u >= o && u - o < 1e-2) }' ||
      fail "$f: the proved upper bound $upper is not within 1e-2 above $optimum"
  fi
  echo "$f: adaptive bracket [$bound, ${upper:-none}], optimum $optimum"
done
# Constants as written: terminal_cost's problem plus a constant cost c that
# only its decimals show (c = 1e20 (0.1 - 0.10000000000000000001) = -1 and
# its opposite), or a cost just below 0.1: the bracket holds 1/2 + c.
while IFS='|' read -r cost optimum; do
  sed "s/^running_cost = .*/running_cost = \"$cost\"/; s/^known_optimal_cost = .*//" \
    "$examples/terminal_cost.toml" > written.toml
  "$occlp" solve written.toml --tolerance 1e-4 > out.txt 2> err.txt || fail "constants \"$cost\": $(tail -3 err.txt)"
  bound=$(sed -n 's/^proved lower bound of the optimal cost: //p' output/bound.txt)
  upper=$(sed -n 's/^proved upper bound of the optimal cost: \([-0-9.e+]*\)$/\1/p' output/bound.txt)
  awk -v b="$bound" -v u="$upper" -v o="$optimum" 'BEGIN { exit !(b != "" && u != "" && b <= o && o <= u) }' ||
    fail "\"$cost\": the bracket [$bound, $upper] does not hold $optimum"
  echo "\"$cost\": bracket [$bound, $upper] holds $optimum"
done <<'CASES'
u^2 + 1e20*(0.1 - 0.10000000000000000001)|-0.5
u^2 - 1e20*(0.1 - 0.10000000000000000001)|1.5
u^2 + 0.0999999999999999999|0.5999999999999999999
CASES
sed 's/^x = "-2\*t\*x"/x = "0.000001"/; s/^x = \[0.9, 1.1\]/x = 0.0/; s/^time = 3.0/time = 1.0/; s/^steps = 60/steps = 1/' \
  "$examples/decay.toml" > slow.toml
"$occlp" integrate slow.toml > out.txt 2> err.txt || fail "integrate x' = 0.000001: $(tail -3 err.txt)"
awk -F, 'NR == 3 { exit !($2 <= 1e-6 && 1e-6 <= $3 && $2 < $3) }' output/decay.csv ||
  fail "x' = 0.000001: x(1) is not enclosed: $(tail -1 output/decay.csv)"
echo "x' = 0.000001: x(1) in [$(awk -F, 'NR == 3 { print $2 ", " $3 }' output/decay.csv)]"

# Data a solver cannot take: scaled where it can (costs of 1e30), refused
# with one line otherwise (a horizon of 1e100, dynamics of e^60); never an
# abort. An infeasible problem says so.
while IFS='|' read -r edit expected_status message; do
  sed "$edit" "$examples/terminal_cost.toml" > big.toml
  status=0
  "$occlp" solve big.toml --method adaptive --tolerance 1e-3 --max-columns 5000 --max-seconds 20 > out.txt 2> err.txt || status=$?
  [ "$status" -eq "$expected_status" ] || fail "\"$edit\": exit status $status, not $expected_status: $(tail -2 err.txt)"
  [ -z "$message" ] || grep -qF -- "$message" err.txt || fail "\"$edit\": \"$(tail -1 err.txt)\" does not say \"$message\""
  echo "\"$edit\": exit status $status"
done <<'CASES'
s/^running_cost = .*/running_cost = "1e30*u^2"/|0|proved lower bound of the optimal cost: 
s/^running_cost = .*/running_cost = "exp(60*x)+u^2"/|0|proved lower bound of the optimal cost: 
s/^horizon = .*/horizon = 1e100/|2|big.toml: the program's rows reach 1e+100
s/^x = "u"/x = "u+exp(60*x)"/|2|beyond the 1e15 that the solver takes
s/^x = "u"/x = "1+u^2"/; s/^bounds = \[-0.5, 1.5\]/bounds = [0.0, 1.5]/; s/^horizon = .*/horizon = 2.0/|3|CLP could not solve the first program: infeasible
s/^bounds = \[-0.5, 1.5\]/bounds = [-0.5e-13, 1.5e-13]/; s/^initial = 1.0/initial = 1e-13/; s/^bounds = \[-2.0, 2.0\]/bounds = [-2e-13, 2e-13]/|0|proved lower bound of the optimal cost: 
CASES

# Problems that no control solves, by the moment method: "infeasible" in
# the report's first line (proved from CSDP's ray, or as the rows compute
# it), exit status 3, never a bound of -inf.
while IFS='|' read -r edit proof; do
  sed "$edit; s/^known_optimal_cost = .*//" "$examples/fixed_end.toml" > unreachable.toml
  status=0
  "$occlp" solve unreachable.toml --method moments > out.txt 2> err.txt || status=$?
  [ "$status" -eq 3 ] || fail "\"$edit\": exit status $status, not 3: $(tail -2 err.txt)"
  grep -q "^proved lower bound of the optimal cost: none: .*infeasible.*$proof" output/bound.txt ||
    fail "\"$edit\": $(head -1 output/bound.txt)"
  echo "\"$edit\": infeasible, exit status 3"
done <<'CASES'
s/^terminal = .*/terminal = 1.4/; s/^bounds = \[-2.0, 2.0\]/bounds = [-1.0, 1.0]/; s/^initial = .*/initial = 0.0/|, proved
s/^horizon = .*/horizon = [0.0, 0.5]/; s/^bounds = \[-2.0, 2.0\]/bounds = [-1.0, 1.0]/|, proved
s/^x = "u"/x = "1"/; s/^initial = .*/initial = 0.0/; s/^terminal = .*/terminal = 0.5/|(not proved)
CASES

sed 's/^running_cost = .*/running_cost = "1e30*u^2"/' "$examples/terminal_cost.toml" > big.toml
"$occlp" solve big.toml --method grid --grid 8 --solver clp --no-export > out.txt 2> err.txt ||
  fail "the grid method through CLP on costs of 1e30: $(tail -1 err.txt)"
echo "the grid method through CLP on costs of 1e30: solved"

# A long horizon: the lower bound is written first, and --max-seconds ends
# the upper bound's stage, which says so.
sed 's/^horizon = .*/horizon = 1000.0/; s/^known_optimal_cost = .*//' "$examples/terminal_cost.toml" > long.toml
start=$(date +%s)
"$occlp" solve long.toml --tolerance 1e-2 --max-seconds 4 > out.txt 2> err.txt || fail "long horizon: $(tail -2 err.txt)"
[ $(( $(date +%s) - start )) -le 30 ] || fail "long horizon: --max-seconds 4 took $(( $(date +%s) - start )) s"
grep -q '^proved lower bound of the optimal cost: ' output/bound.txt || fail "long horizon: no lower bound written"
grep -q '^proved upper bound of the optimal cost: none (the time limit passed' output/bound.txt ||
  fail "long horizon: the upper bound's stage does not say the time ran out: $(grep upper output/bound.txt)"
echo "long horizon: the lower bound written, the upper bound's stage cut at the time limit"

# The grid method on a small grid, a fixed end and a start box among them.
for f in fixed_end start_box; do
  "$occlp" solve "$examples/$f.toml" --grid 16 --no-export > out.txt 2> err.txt || fail "grid $f: $(tail -3 err.txt)"
  bound=$(sed -n 's/^proved lower bound of the exact LP optimum: //p' output/bound.txt)
  optimum=$(known "$examples/$f.toml")
  awk -v b="$bound" -v o="$optimum" 'BEGIN { exit !(b != "" && b <= o) }' ||
    fail "$f: the grid's proved bound $bound is above $optimum"
  [ -s "output/$f.pov" ] || fail "no scene output/$f.pov"
  [ ! -e test.lp ] || fail "--no-export wrote test.lp"
  echo "$f: grid 16 bound $bound, optimum $optimum"
done

# A problem of two states: the double integrator's proved bound below its
# optimal cost 12 and near it, the upper bound of a control that reaches
# the fixed end proved just above it, and its picture.
"$occlp" solve "$examples/double_integrator.toml" --tolerance 0.1 > out.txt 2> err.txt ||
  fail "occlp solve double_integrator.toml: $(tail -3 err.txt)"
[ ! -s out.txt ] || fail "occlp solve double_integrator.toml wrote standard output"
bound=$(sed -n 's/^proved lower bound of the optimal cost: //p' output/bound.txt)
awk -v b="$bound" 'BEGIN { exit !(b != "" && b <= 12 && 12 - b < 0.2) }' ||
  fail "double_integrator: the proved bound $bound is not within 0.2 below 12"
upper=$(sed -n 's/^proved upper bound of the optimal cost: //p' output/bound.txt)
awk -v u="$upper" 'BEGIN { exit !(u != "" && u >= 12 && u - 12 < 1e-8) }' ||
  fail "double_integrator: the proved upper bound $upper is not within 1e-8 above 12"
grep -q '^a control that reaches the target exactly exists within' output/bound.txt ||
  fail "double_integrator: the report does not say that the fixed end is reached"
head -1 output/double_integrator_control.csv | grep -qx 't0,t1,u,x_lower,x_upper,y_lower,y_upper' ||
  fail "double_integrator: the control's CSV has not its header"
[ "$(awk '{ print NF }' output/adaptive_cells.txt | sort -u)" = 8 ] || fail "adaptive_cells.txt: not 8 fields a line"
gnuplot -e "name='double_integrator'" "$(dirname "$examples")/plots/plane.gp" < /dev/null 2> gnuplot.err ||
  fail "gnuplot rejects plots/plane.gp: $(cat gnuplot.err)"
grep -qi -e warning -e error gnuplot.err && fail "gnuplot: $(cat gnuplot.err)"
[ "$(head -c 4 output/plane.png | tail -c 3)" = PNG ] || fail "output/plane.png is not a PNG"
echo "double_integrator: bound $bound, optimum 12, picture drawn"

# The moment method: on every problem of one or two states whose optimum is
# known (minimum time aside, which it proves more slowly), a proved bound at
# most the optimum and within 1e-5 of it, relatively; and the example's
# picture of W.
for f in riccati time_varying two_controls cosine fixed_end start_box terminal_cost sinh turnpike \
  double_integrator linear_quadratic; do
  "$occlp" solve "$examples/$f.toml" --method moments --tolerance 1e-6 > out.txt 2> err.txt ||
    fail "moments $f: $(tail -3 err.txt)"
  [ ! -s out.txt ] || fail "occlp solve $f.toml --method moments wrote standard output"
  bound=$(sed -n 's/^proved lower bound of the optimal cost: //p' output/bound.txt)
  optimum=$(known "$examples/$f.toml")
  awk -v b="$bound" -v o="$optimum" 'BEGIN { exit !(b != "" && b <= o && o - b <= 1e-5 * (o < 0 ? -o : o)) }' ||
    fail "$f: the moment method's proved bound $bound is not within 1e-5 below $optimum"
  grep -q '^order: ' output/bound.txt || fail "$f: the report names no order"
  echo "$f: moment method's bound $bound, optimum $optimum"
done
# The last of them has two states: W(0, x, y) drawn by plots/moments_plane.gp.
gnuplot -e "name='linear_quadratic'" "$(dirname "$examples")/plots/moments_plane.gp" < /dev/null 2> gnuplot.err ||
  fail "gnuplot rejects plots/moments_plane.gp: $(cat gnuplot.err)"
grep -qi -e warning -e error gnuplot.err && fail "gnuplot: $(cat gnuplot.err)"
[ "$(head -c 4 output/moments_plane.png | tail -c 3)" = PNG ] || fail "output/moments_plane.png is not a PNG"
mkdir -p moments && (cd moments && "$occlp" --method moments > out.txt 2> err.txt) || fail "occlp --method moments: $(tail -3 moments/err.txt)"
[ ! -s moments/out.txt ] || fail "occlp --method moments wrote standard output"
[ "$(awk 'NF { print NF }' moments/output/moments_value.txt | sort -u)" = 3 ] || fail "moments_value.txt: not 3 fields a line"
(cd moments && gnuplot "$(dirname "$examples")/plots/moments.gp" < /dev/null 2> gnuplot.err) ||
  fail "gnuplot rejects plots/moments.gp: $(cat moments/gnuplot.err)"
grep -qi -e warning -e error moments/gnuplot.err && fail "gnuplot: $(cat moments/gnuplot.err)"
[ "$(head -c 4 moments/output/moments.png | tail -c 3)" = PNG ] || fail "output/moments.png is not a PNG"
echo "the example by the moment method: bound and picture"

# Each ODE: a CSV of steps + 1 boxes under a header, and its picture.
for f in decay lotka_volterra cooperative; do
  "$occlp" integrate "$examples/$f.toml" > out.txt 2> err.txt || fail "occlp integrate $f.toml: $(tail -3 err.txt)"
  [ ! -s out.txt ] || fail "occlp integrate $f.toml wrote standard output"
  steps=$(sed -n 's/^steps = \([0-9]*\).*/\1/p' "$examples/$f.toml")
  [ "$(wc -l < "output/$f.csv")" -eq $((steps + 2)) ] || fail "output/$f.csv: not $((steps + 2)) lines"
  head -1 "output/$f.csv" | grep -q '^t,x_lower,x_upper' || fail "output/$f.csv: no header"
  [ "$(head -c 4 "output/$f.png" | tail -c 3)" = PNG ] || fail "output/$f.png is not a PNG"
  grep -q "drew output/$f.png" err.txt || fail "$f: gnuplot did not draw"
done
echo "integrations: CSV and pictures"

# A parameter is the constant it stands for, every digit of it: the grid
# program and its proved bound are those of the file that writes 0.1.
mkdir -p literal parameter
sed 's/^x = "1+x\*(1-u)"/x = "0.1+x*(1-u)"/' "$examples/turnpike.toml" > literal/t.toml
sed 's/^x = "1+x\*(1-u)"/x = "c+x*(1-u)"/' "$examples/turnpike.toml" > parameter/t.toml
printf '[parameters]\nc = 0.1\n' >> parameter/t.toml
for d in literal parameter; do
  (cd $d && "$occlp" solve t.toml --grid 20 > out.txt 2> err.txt) || fail "$d: $(tail -3 $d/err.txt)"
done
cmp -s literal/test.lp parameter/test.lp || fail "a parameter gave another program than its literal"
cmp -s literal/output/bound.txt parameter/output/bound.txt || fail "a parameter gave another bound than its literal"
echo "parameters: the same program as their literals"
