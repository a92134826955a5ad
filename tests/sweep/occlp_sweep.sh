#!/usr/bin/env bash
# occlp sweep on the real program: the riccati example over its initial
# state gives, row for row, the bounds of the single solves, around the
# optimal cost tanh(1) x0^2; the same table on 3 MPI ranks; a sweep killed
# partway and resumed ends with every row once; bad sweep tables get one
# line, exit status 2 and nothing written.
#   occlp_sweep.sh OCCLP EXAMPLES_DIRECTORY WITH_MPI(0|1)
set -euo pipefail
occlp=$(realpath "$1")
examples=$(realpath "$2")
with_mpi=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAILED: $*" >&2; exit 1; }
table=output/riccati_sweep.csv
# The table without its last column, the seconds.
bounds_of() { sed 's/,[^,]*$//' "$1"; }

cp "$examples/riccati.toml" r.toml
printf '\n[sweep]\nstates.x.initial = [-1.0, 1.0, 3]\n' >> r.toml

# Serial, against the single solves and the closed form.
"$occlp" sweep r.toml > out.txt 2> err.txt || { cat err.txt >&2; fail "the sweep failed"; }
[ ! -s out.txt ] || fail "the sweep wrote to standard output"
grep -q "^occlp: sweep: 3 of 3 points" err.txt || fail "no progress: $(cat err.txt)"
grep -q "^occlp: drew output/riccati_sweep.png" err.txt || fail "no picture: $(cat err.txt)"
[ "$(head -1 $table)" = "states.x.initial,lower,upper,width,status,seconds" ] || fail "header: $(head -1 $table)"
[ "$(cut -d, -f1 $table | tail -n +2 | tr '\n' ' ')" = "-1 0 1 " ] || fail "rows: $(cat $table)"
bounds_of $table > serial.csv
for x0 in -1 0 1; do
  sed "s/^initial = 1.0$/initial = $x0.0/" "$examples/riccati.toml" > single.toml
  "$occlp" solve single.toml > /dev/null 2>&1 || fail "the single solve at $x0 failed"
  lower=$(sed -n 's/^proved lower bound of the optimal cost: //p' output/bound.txt)
  upper=$(sed -n 's/^proved upper bound of the optimal cost: //p' output/bound.txt)
  row=$(grep "^$x0," $table)
  # The single solve's bounds have 12 digits, rounded outward from the same
  # doubles; the sweep's 17.
  awk -F, -v lower="$lower" -v upper="$upper" -v x0="$x0" '{
      optimum = 0.7615941559557649 * x0 * x0
      if (!($2 <= optimum && optimum <= $3)) { print "the bracket misses the optimum: " $0; exit 1 }
      if (!(lower <= $2 && $2 - lower <= 1e-11 * (1 + (lower < 0 ? -lower : lower)))) { print "lower " lower " against " $0; exit 1 }
      if (!($3 <= upper && upper - $3 <= 1e-11 * (1 + upper))) { print "upper " upper " against " $0; exit 1 }
      if ($5 !~ /^lower: .*; upper: proved$/) { print "status: " $5; exit 1 }
    }' <<< "$row" || fail "at x0 = $x0"
done

# The same table on 3 ranks, whatever the order in which points finish.
# Under AddressSanitizer, Open MPI's own allocations kept to the end show
# as leaks of modules it has unloaded, which no suppression can name: the
# leak check is off for this run alone (every other check stays on).
if [ "$with_mpi" = 1 ]; then
  rm -rf output
  OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    mpirun -np 3 --oversubscribe "$occlp" sweep r.toml > out.txt 2> err.txt ||
    { cat err.txt >&2; fail "the sweep on 3 ranks failed"; }
  [ ! -s out.txt ] || fail "the sweep on ranks wrote to standard output"
  grep -q "points solved in .* on 3 ranks, idle" err.txt || fail "no summary of the ranks: $(cat err.txt)"
  [ "$(grep -c '^occlp: sweep: 3 of 3 points' err.txt)" = 1 ] || fail "rank 0 alone speaks: $(cat err.txt)"
  bounds_of $table | diff serial.csv - || fail "3 ranks gave another table"
fi

# Killed partway, then resumed: every row once, the finished ones kept.
rm -rf output
sed 's/^states.x.initial = .*/states.x.initial = [-1.0, 1.0, 6]/' r.toml > six.toml
"$occlp" sweep six.toml 2> /dev/null &
pid=$!
for _ in $(seq 600); do
  [ -f $table ] && [ "$(wc -l < $table)" -ge 3 ] && break
  sleep 0.2
done
kill -9 $pid 2> /dev/null || fail "the sweep ended before it could be stopped"
wait $pid 2> /dev/null || true
grep -v "^states" $table > finished.csv || true
done_before=$(wc -l < finished.csv)
[ "$done_before" -ge 2 ] || fail "the stopped sweep kept $done_before rows"
"$occlp" sweep six.toml --resume 2> err.txt || { cat err.txt >&2; fail "the resumed sweep failed"; }
grep -q "6 points, $((6 - done_before)) to solve" err.txt || fail "resumed what was done: $(head -1 err.txt)"
[ "$(cut -d, -f1 $table | tr '\n' ' ')" = "states.x.initial -1 -0.6 -0.2 0.2 0.6 1 " ] || fail "rows: $(cat $table)"
grep -q ',none,' $table && fail "a point failed: $(cat $table)"
while read -r row; do grep -qxF -e "$row" $table || fail "a finished row was solved again: $row"; done < finished.csv

# Bad sweeps: one line, exit status 2, nothing written.
mkdir bad
sweep_with() { sed "s/^states.x.initial = .*/$1/" r.toml > "bad/$2.toml"; }
sweep_with 'states.x.initial = [-1.0, 1.0, 0]' count
sweep_with 'b = [0.0, 1.0, 3]' unknown
sweep_with 'states.x.initial = [1.0, -1.0, 3]' backwards
sweep_with 'states.x.initial = [-1.0, 2.0, 4]' outside
sweep_with 'states.y.initial = [-1.0, 1.0, 3]' state
sweep_with 'horizon = [1.0, 2.0]' short
grep -v -e '^\[sweep\]' -e '^states.x.initial' r.toml > bad/none.toml
cases=(
  "bad/count.toml|bad/count.toml:26:32: the count of states.x.initial must be from 1 to 1000000, not 0"
  "bad/unknown.toml|bad/unknown.toml:26:5: unknown key \"b\" in [sweep]: it varies a parameter of [parameters], horizon or states.NAME.initial"
  "bad/backwards.toml|bad/backwards.toml:26:20: the sweep of states.x.initial: stop -1 is below start 1"
  "bad/outside.toml|bad/outside.toml: the initial state must lie within the bounds of x (at the sweep's point states.x.initial = 2)"
  "bad/state.toml|bad/state.toml:26:20: unknown key \"states.y.initial\" in [sweep]"
  "bad/short.toml|bad/short.toml:26:11: the sweep of horizon must be [start, stop, count]"
  "bad/none.toml|bad/none.toml: occlp sweep needs a [sweep] table"
  "r.toml --method grid|sweep proves both sides of the bracket"
  "r.toml --grid 10|--grid"
)
for entry in "${cases[@]}"; do
  arguments=${entry%%|*}
  expected=${entry#*|}
  mkdir -p "run" && cd run
  status=0
  # shellcheck disable=SC2086
  "$occlp" sweep $(sed "s#\(bad/\|r.toml\)#../\1#" <<< "$arguments") > out.txt 2> err.txt || status=$?
  message=$(sed 's#\.\./##g' err.txt)
  cd ..
  [ "$status" = 2 ] || fail "$arguments: exit status $status: $message"
  [ "$(wc -l < run/err.txt)" = 1 ] || fail "$arguments: not one line: $message"
  [[ "$message" == *"$expected"* ]] || fail "$arguments: \"$message\" does not say \"$expected\""
  [ ! -e run/output ] || fail "$arguments: output/ written"
  rm -rf run
done

# srun without MPI would start copies that all write the table: refused,
# by the first copy alone.
mkdir run && cd run
for task in 0 1; do
  status=0
  SLURM_STEP_NUM_TASKS=2 SLURM_PROCID=$task "$occlp" sweep ../r.toml > out.txt 2> err.txt || status=$?
  [ "$status" = 1 ] || fail "copies without MPI: exit status $status"
  [ ! -e output ] || fail "copies without MPI: output/ written"
  [ "$(wc -l < err.txt)" = $((1 - task)) ] || fail "copy $task said: $(cat err.txt)"
  [ "$task" = 1 ] || grep -q "run it with srun --mpi=pmix" err.txt || fail "copies without MPI: $(cat err.txt)"
done
cd .. && rm -rf run

# A table of another sweep, or of another problem, is not resumed, and is
# left as it was.
cp $table before.csv
sed 's/^horizon = 1.0/horizon = 1.5/' six.toml > changed.toml
for other in r.toml changed.toml; do
  "$occlp" sweep $other --resume > /dev/null 2> err.txt && fail "resumed another sweep's table ($other)"
  grep -q "was written by another sweep" err.txt || fail "resume $other: $(cat err.txt)"
  cmp -s before.csv $table || fail "the other sweep's table changed ($other)"
done
# Starts that no double is, scaled so that taking the nearest one shows in
# the 8th digit: each row brackets 1e10 (x0 - 1) of its own key, the
# decimal the row writes (whole numbers from 1 to 5 here).
cat > start.toml <<'TOML'
name = "start"
horizon = 1.0
running_cost = "u"
terminal_cost = "1e10*(x-1)"
[dynamics]
x = "u"
[states.x]
bounds = [0.0, 2.0]
initial = 1.0
[controls.u]
bounds = [0.0, 1.0]
[sweep]
states.x.initial = [1.0000000001, 1.0000000005, 5]
TOML
"$occlp" sweep start.toml > /dev/null 2> err.txt || { cat err.txt >&2; fail "the sweep of decimal starts failed"; }
[ "$(cut -d, -f1 output/start_sweep.csv | tail -n +2 | tr '\n' ' ')" = \
  "1.0000000001 1.0000000002 1.0000000003 1.0000000004 1.0000000005 " ] || fail "keys: $(cat output/start_sweep.csv)"
awk -F, 'NR > 1 {
    optimum = NR - 1
    if (!($2 <= optimum && optimum <= $3)) { print "the bracket misses 1e10 (x0 - 1): " $0; exit 1 }
  }' output/start_sweep.csv || fail "decimal starts: $(cat output/start_sweep.csv)"

echo "occlp sweep: all checks passed"
