#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that building, running and testing
# occlp need, but only those that are missing: a second run is quick and quiet.
# Further package names given as arguments are installed too (scripts/fuzz
# asks for clang this way).
#   scripts/install-deps.sh [PACKAGE ...]
set -euo pipefail

packages=(
  g++ make cmake
  libboost-dev          # interval arithmetic (header-only Boost.Interval)
  libglpk-dev           # the linear program solver
  glpk-utils coinor-clp # independent checks of the exported "test.lp"
  coinor-libclp-dev pkg-config # the CLP solver path, in process
  flex bison            # the expression scanner and parser
  libcli11-dev          # the command line
  libtomlplusplus-dev   # problem and integration files
  libgtest-dev libbenchmark-dev
  libmpfr-dev libmpfrc++-dev # the high-precision oracles of the interval and Taylor tests
  coinor-csdp libopenblas0-pthread # the moment method's semidefinite programs (CSDP, on a fast BLAS)
  libnlopt-dev # the upper bound's search for a control (SLSQP)
  coinor-libipopt-dev # the upper bound's direct transcription (interior point)
  pybind11-dev python3-pybind11 python3-dev python3-numpy python3-pytest # the Python module and its tests
  libopenmpi-dev openmpi-bin # occlp sweep's points shared among MPI ranks (mpirun)
  # The programs that read the files the toolbox writes (for the tests) and
  # draw the pictures of the run:
  graphviz gnuplot-nox povray povray-includes
  texlive-latex-base texlive-pstricks texlive-science texlive-latex-extra # pst-all and what it loads
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
