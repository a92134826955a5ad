#!/usr/bin/env bash
# What a user of the libraries does: installs the toolbox from a build tree
# into a scratch prefix, then configures, builds and runs, outside the source
# tree, a small program against the installed package.
#   tests/install/install_test.sh BUILD_DIRECTORY CXX_COMPILER
set -euo pipefail
build=$(realpath "$1")
compiler=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() { # log file, then the command: its output is shown only if it fails
  local log=$1
  shift
  "$@" > "$log" 2>&1 || { cat "$log"; echo "FAILED: $*"; exit 1; }
}
run "$work/install.log" cmake --install "$build" --prefix "$work/prefix"
cp -r "$here/consumer" "$work/consumer"
run "$work/configure.log" cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$work/prefix"
run "$work/build.log" cmake --build "$work/consumer/build"

for f in include/occlp/ode/vector_field.h include/occlp/interval/interval.h include/occlp/cells/proof.h \
  include/occlp/moments/moment_method.h lib/libocclp_ode.a lib/libocclp_cells.a lib/libocclp_moments.a \
  lib/cmake/occlp/occlpConfig.cmake lib/cmake/occlp/occlpConfigVersion.cmake bin/occlp; do
  [ -e "$work/prefix/$f" ] || { echo "FAILED: $f was not installed"; exit 1; }
done

# Nothing of the build or source tree is reached from outside.
if grep -rq "$build\|$(cd "$here/../.." && pwd)" "$work/prefix/lib/cmake/occlp"; then
  echo "FAILED: the installed package points into the build or source tree"; exit 1
fi
out=$("$work/consumer/build/integrate_box")
echo "$out"
box=$(sed -n 1p <<< "$out")
# cos 1 = 0.5403, -sin 1 = -0.8415: the rotated box.
[[ "$box" == "at t = 1: x[0.54"* ]] || { echo "FAILED: not the rotated box"; exit 1; }
[[ "$box" == *"y[-0.842, -0.841]" ]] || { echo "FAILED: not the rotated box"; exit 1; }
# 9 - 8 ln 2 = 3.45482...
[[ "$(sed -n 2p <<< "$out")" == "turnpike: proved lower bound 3.4548"* ]] || { echo "FAILED: not the turnpike's bound"; exit 1; }
# The Python module, where the build has one, imports from the prefix.
module=$(find "$work/prefix" -name 'occlp.cpython-*.so' | head -1)
if [ -n "$module" ]; then
  python=${OCCLP_PYTHON:-python3}
  (cd "$work" && PYTHONPATH=$(dirname "$module") "$python" -c "import occlp; print(occlp.solve.__doc__ is not None)") > "$work/python.log" 2>&1 ||
    { cat "$work/python.log"; echo "FAILED: import occlp from the prefix"; exit 1; }
  echo "the Python module imports from $(dirname "${module#"$work/prefix/"}")"
fi
echo "ok: a program outside the tree built against the installed package and ran"
