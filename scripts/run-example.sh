#!/usr/bin/env bash
# Runs the example in run/, a working directory with an output/ folder, and
# says where the results are.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}

mkdir -p "$top/run/output"
cd "$top/run"
"$build/occlp"
echo "Results: $top/run/test.lp (the linear program) and $top/run/output/turnpike.pov (the scene)." >&2
