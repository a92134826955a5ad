#!/usr/bin/env bash
# The randomized check of every proved bound, at a larger size than make
# test runs it: N problems of one state and a third as many of two, each
# solved by every method that takes it, random controls simulated in MPFR.
# Half the problems of one state write their bounds, starts, ends and
# horizon in tenths, decimals that no double is: the checks take the decimals.
#   scripts/random-bounds.sh [N]   (default 60; after make test's build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
OCCLP_RANDOM_PROBLEMS=${1:-60} "$top/build/tests/bracket/random_bounds_test" | grep -E '^random problems|FAILED|PASSED'
