#!/usr/bin/env bash
# A stopping signal during a CSDP solve: the program ends by that signal,
# and leaves neither CSDP's process nor its temporary folder behind.
#   csdp_signal.sh OCCLP EXAMPLES_DIRECTORY
set -euo pipefail
occlp=$(realpath "$1")
examples=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir tmp
fail() { echo "FAILED: $*" >&2; exit 1; }

# csdp's processes that run in a folder under tmp/.
csdp_here() {
  for cwd in /proc/[0-9]*/cwd; do
    [ "$(readlink "$cwd" 2>/dev/null)" != "${cwd%/cwd}" ] || continue
    case "$(readlink "$cwd" 2>/dev/null)" in "$work"/tmp/*) echo "${cwd%/cwd}";; esac
  done
}

# (SIGINT is not among them here: a script's background jobs ignore it, and
# the program leaves an ignored signal ignored.)
for signal in TERM HUP; do
  # The turnpike's orders take longer and longer: one of them is caught
  # while CSDP works (its folder there for a while).
  TMPDIR="$work/tmp" "$occlp" solve "$examples/turnpike.toml" --method moments --tolerance 1e-14 --max-seconds 60 \
    > out.txt 2> err.txt &
  pid=$!
  caught=no
  for _ in $(seq 1 600); do
    if [ -n "$(ls -A tmp)" ]; then
      sleep 0.3
      if [ -n "$(ls -A tmp)" ]; then caught=yes; break; fi
    fi
    sleep 0.05
  done
  [ "$caught" = yes ] || { kill -KILL "$pid" 2>/dev/null || true; fail "no CSDP solve was caught"; }
  kill -"$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$expected" ] || fail "SIG$signal: exit status $status, not $expected"
  [ -z "$(ls -A tmp)" ] || fail "SIG$signal left $(ls -A tmp)"
  [ -z "$(csdp_here)" ] || fail "SIG$signal left CSDP running"
  echo "SIG$signal during a CSDP solve: status $status, no folder, no CSDP left"
done
