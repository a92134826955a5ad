#!/usr/bin/env bash
# The real program's reports say only what was proved, and its time limit
# holds: a stop reason says the run converged only where the proved upper
# bound is within the tolerance of the proved lower bound (never on the
# method's estimate alone), and a run of --max-seconds S ends within
# 1.05 S + 2 s, the upper bound's stage included.
#   occlp_limits.sh OCCLP EXAMPLES_DIRECTORY
set -euo pipefail
occlp=$(realpath "$1")
examples=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAILED: $*" >&2; exit 1; }

# Bryson and Denham's problem: a unit mass from x = 0 at speed 1 back to
# x = 0 at speed -1 in time 1, x at most 1/10, at the least integral of
# u^2 / 2: 4/9 / (1/10) = 40/9. Every state starts and ends on a bound;
# the upper bound's search has what the lower side leaves of the limit, and
# its bound, where it finds one in time, is too far from the lower one.
cat > bryson_denham.toml <<'TOML'
name = "bryson_denham"
horizon = 1.0
running_cost = "u^2/2"
known_optimal_cost = 4.444444444444445

[dynamics]
x = "v"
v = "u"

[states.x]
bounds = [0.0, 0.1]
initial = 0.0
terminal = 0.0

[states.v]
bounds = [-1.0, 1.0]
initial = 1.0
terminal = -1.0

[controls.u]
bounds = [-10.0, 10.0]
TOML

# "file|options|the time limit or -|what the stop reason says (grep -E)".
while IFS='|' read -r file options limit says; do
  label="$(basename "$file" .toml) $options"
  start=$(date +%s.%N)
  # shellcheck disable=SC2086
  "$occlp" solve "$file" $options > out.txt 2> err.txt || fail "$label: $(tail -2 err.txt)"
  seconds=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')
  if [ "$limit" != - ]; then
    awk -v t="$seconds" -v s="$limit" 'BEGIN { exit !(t <= 1.05 * s + 2) }' ||
      fail "$label: ran $seconds s, past 1.05 x $limit + 2 s"
  fi
  lower=$(sed -n '1s/^proved lower bound of the optimal cost: //p' output/bound.txt)
  upper=$(sed -n 's/^proved upper bound of the optimal cost: \([-+0-9.e]*\)$/\1/p' output/bound.txt)
  reason=$(sed -n 's/^stopped because //p' output/bound.txt)
  tolerance=$(sed -n 's/.*--tolerance \([^ ]*\).*/\1/p' <<< "$options")
  [ "$(grep -c '^stopped because ' output/bound.txt)" = 1 ] || fail "$label: not one stop reason in output/bound.txt"
  grep -qE -- "$says" <<< "$reason" || fail "$label: \"$reason\" does not say \"$says\""
  grep -q 'below the tolerance' <<< "$reason" && fail "$label: \"$reason\" claims the estimate"
  if grep -q 'converged' <<< "$reason"; then
    awk -v l="$lower" -v u="$upper" -v t="$tolerance" 'BEGIN { exit !(u != "" && (u - l) <= t * (u < 0 ? -u : u)) }' ||
      fail "$label: \"$reason\" with the proved bounds $lower and ${upper:-none}, the tolerance $tolerance"
  fi
  known=$(sed -n 's/^known_optimal_cost = //p' "$file")
  [ -z "$known" ] || awk -v l="$lower" -v k="$known" 'BEGIN { exit !(l != "" && l <= k) }' ||
    fail "$label: the proved bound $lower is above the optimum $known"
  echo "$label: $seconds s, stopped because $reason"
done <<CASES
bryson_denham.toml|--method adaptive --tolerance 0.1 --max-seconds 40 --lower-share 0.8|40|^the estimated gap [0-9.e-]+ is not proved; (no upper bound to compare|the proved bounds are [0-9.e-]+ apart relative to the upper, more than the tolerance 0.1)$
bryson_denham.toml|--method moments --tolerance 1e-3 --max-seconds 5|5|; no upper bound to compare$
$examples/double_integrator.toml|--method adaptive --tolerance 0.1|-|^the run converged: the proved bounds are [0-9.e-]+ apart relative to the upper, within the tolerance 0.1$
$examples/van_der_pol.toml|--method adaptive --tolerance 1e-12 --max-columns 3000000 --max-seconds 4|4|time limit
$examples/van_der_pol.toml|--method moments --tolerance 1e-12 --max-seconds 4|4|.
CASES

# The minimum-time problem's control is proved in about a second: where the
# lower side's share ends its rounds, the upper bound comes first and the
# lower side goes on in what it leaves, within the same limit.
start=$(date +%s.%N)
"$occlp" solve "$examples/minimum_time.toml" --method pieces --max-seconds 20 > out.txt 2> err.txt ||
  fail "minimum_time: $(tail -2 err.txt)"
seconds=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')
awk -v t="$seconds" 'BEGIN { exit !(t <= 1.05 * 20 + 2) }' || fail "minimum_time: ran $seconds s, past 1.05 x 20 + 2 s"
grep -q '^occlp: the lower bound goes on in the time the upper bound left$' err.txt ||
  fail "minimum_time: the lower bound did not go on after the upper bound"
[ "$(grep -c '^occlp: seeking a control' err.txt)" = 1 ] || fail "minimum_time: the upper bound was not sought once"
grep -q '^proved upper bound of the optimal cost: ' output/bound.txt || fail "minimum_time: no upper bound in output/bound.txt"
echo "minimum_time --method pieces --max-seconds 20: $seconds s, the lower bound went on"
