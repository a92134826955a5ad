#!/usr/bin/env bash
# Runs the example in run/, a working directory with an output/ folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}

if [ ! -x "$build/occlp" ]; then
  echo "occlp: the library and tests are built, but the driver program does not exist yet; nothing to run." >&2
  exit 0
fi
mkdir -p "$top/run/output"
cd "$top/run"
"$build/occlp"
echo "Results: $top/run/test.lp (the linear program) and $top/run/output/turnpike.pov (the scene)." >&2
