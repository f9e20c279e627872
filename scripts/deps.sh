#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
# One package per line, so that additions merge cleanly.
TARVEK_PACKAGES=(
  cmake
  ninja-build
  g++
  make
  pkg-config
  binutils
  libgtest-dev
  libgmock-dev
  zlib1g-dev
  # lua5.4: the peer that bench/QzpRuntimeBench runs beside the QZP machine.
  lua5.4
  # python3: the charset tables' generator, which a test runs.
  python3
  # The black-box solver's surrogate fits call LAPACK.
  liblapack-dev
  libblas-dev
  # glpk-utils: the gr120 and dantzig42 tours that bench/ListMovesBench reads,
  # and the transportation optimum of bench/FloatSumMovesBench.
  glpk-utils
  # bison: generates the QZP parser.
  bison
  # mono-runtime, mono-mcs: the .NET runtime and C# compiler of the .NET library's test.
  mono-runtime
  mono-mcs
  # coinor-cbc, libglpk-dev (with glpk-utils): the LP/MIP peers that the interop
  # tests run on written problem files, and the library that loads the MPS
  # files the project's reader refuses.
  coinor-cbc
  libglpk-dev
  # libnlopt-dev: the L-BFGS that bench/ContinuousBench runs beside the continuous moves.
  libnlopt-dev
  # libsuitesparse-dev: KLU, the sparse LU that bench/LuBench runs beside the basis factor.
  libsuitesparse-dev
  # openjdk-17-jdk-headless: javac, the JNI headers and the java that runs the Java binding's tests.
  openjdk-17-jdk-headless
  # clang: builds the fuzz targets of fuzz/ (scripts/fuzz.sh) with libFuzzer.
  clang
  # libclang-rt-14-dev: libFuzzer and the sanitizer runtimes (only recommended by clang).
  libclang-rt-14-dev
  # libboost-dev: Boost.MultiIndex (header-only), the cut queue's ordered entry set.
  libboost-dev
  # libboost-serialization-dev: the text archives of the LP/MIP solver's node-data bucket format.
  libboost-serialization-dev
  # coinor-clp: the LP peer (clp) whose optima the dual simplex tests, bench/DualSimplexBench and
  # bench/NetlibBench compare with.
  coinor-clp
)
missing=()
for p in "${TARVEK_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
