#!/usr/bin/env bash
# occlp solve --json: one JSON object on standard output, read by Python's
# json module, whose bounds are the report's and bracket the optimum; the
# grid method's listing kept off it; without --json standard output stays
# as it was. And the picture of every solve, output/NAME.png, for one state
# and for two, with a constraint's boundary and with slabs of time, its
# script read by gnuplot without a warning.
#   occlp_json.sh OCCLP EXAMPLES_DIRECTORY
set -euo pipefail
occlp=$(realpath "$1")
examples=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAILED: $*" >&2; exit 1; }

# "file|options|python test of the object o"
cases=(
  "riccati|--json|o['method'] == 'moments' and o['lower'] <= 0.7615941559557649 <= o['upper'] and o['order'] >= 1 and o['status'] == 'bracketed' and o['width'] < 1e-6 and 'output/riccati_control.csv' in o['files']"
  "fixed_end|--json --method adaptive --no-pictures|o['method'] == 'adaptive' and o['lower'] <= 1.0 <= o['upper'] and o['rounds'] >= 1 and 'output/fixed_end.png' not in o['files']"
  "turnpike|--json --grid 10 --no-export|o['method'] == 'grid' and o['upper'] is None and o['width'] is None and o['lower'] <= 3.4548225555204377 and o['status'] == 'lower bound only'"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name options check <<< "$c"
  # shellcheck disable=SC2086
  "$occlp" solve "$examples/$name.toml" $options > out.json 2> err.txt || fail "$name $options: $(tail -3 err.txt)"
  python3 - "$check" out.json <<'PY' || fail "$name $options: $(cat out.json)"
import json, sys
with open(sys.argv[2]) as f:
    text = f.read()
o = json.loads(text)  # one object, nothing else on standard output
assert text.count("\n") == 1, "not one line"
for key in ("problem", "method", "lower", "upper", "width", "status", "stopped_because", "seconds", "files"):
    assert key in o, key
assert o["seconds"] >= 0
assert eval(sys.argv[1], {"o": o}), sys.argv[1]
PY
  echo "$name $options: $(cat out.json | head -c 160)..."
done

# Without --json the relaxations' standard output stays empty.
"$occlp" solve "$examples/riccati.toml" --no-pictures > out.txt 2> err.txt || fail "riccati: $(tail -3 err.txt)"
[ ! -s out.txt ] || fail "occlp solve riccati.toml wrote standard output"
echo "ok: JSON on standard output, read back"

"$occlp" solve "$examples/double_integrator.toml" --method moments --tolerance 1e-3 > out.txt 2> err.txt ||
  fail "double_integrator: $(tail -3 err.txt)"
# A run's picture: a PNG, and a script that gnuplot reads without a word;
# the last run (err.txt) said it drew it unless it is $2.
check_picture() {
  grep -q "drew output/$1.png" err.txt || [ "$1" = "$2" ] || fail "$1: gnuplot did not draw"
  [ "$(head -c 4 "output/$1.png" | tail -c 3)" = PNG ] || fail "output/$1.png is not a PNG"
  gnuplot "output/$1.gp" < /dev/null 2> gnuplot.err || fail "gnuplot rejects output/$1.gp: $(cat gnuplot.err)"
  if grep -qi -e warning -e error gnuplot.err; then fail "gnuplot: $(cat gnuplot.err)"; fi
}
for name in riccati double_integrator; do check_picture "$name" riccati; done
grep -q "^plot 'output/moments_value.txt' using 1:2:3 with image" output/double_integrator.gp ||
  fail "double_integrator: no map of W(0, x, y)"
grep -q "set label 1 '' at 1, 0 point" output/double_integrator.gp || fail "double_integrator: no terminal point at T = 1"
echo "ok: the pictures of a solve"

# The constraints' boundaries and the slabs of time: obstacle's circle over
# W's map (its upper bound cut short), the bands of a run in pieces.
"$occlp" solve "$examples/obstacle.toml" --max-seconds 5 > out.txt 2> err.txt || fail "obstacle: $(tail -3 err.txt)"
"$occlp" solve "$examples/double_integrator.toml" --method pieces --pieces 3 --tolerance 1e-3 > out.txt 2> err.txt ||
  fail "double_integrator in pieces: $(tail -3 err.txt)"
for name in obstacle double_integrator; do check_picture "$name" obstacle; done
grep -q "'output/obstacle_picture.txt' index 1 using 1:2 with lines .* title 'obstacle: x^2 + y^2 >= 1/4'" \
  output/obstacle.gp || fail "obstacle: no boundary of the obstacle"
grep -q "'output/obstacle_picture.txt' index 0 using 1:2:(128):(128):(128):(\$3 < 0 ? 90 : 0) with rgbalpha" \
  output/obstacle.gp || fail "obstacle: the inside of the obstacle not shaded"
grep -q "^set object 102 rect from .* fc palette cb " output/double_integrator.gp ||
  fail "double_integrator in pieces: no band for its third slab"
echo "ok: the constraints' boundaries and the slabs of time in the pictures"
