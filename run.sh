#!/usr/bin/env bash
# Builds what is missing (optimised) and runs the main job: the tarvek program
# on the example QZP program examples/knapsack.qzp. Arguments are passed to the
# program as global variables (for example qzTimeLimit=10 qzSeed=3).
# TARVEK_JOBS limits the build's parallelism (all cores by default).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
jobs=${TARVEK_JOBS:-$(nproc)}
mkdir -p build/release
log=build/release/build.log
if [ ! -x build/release/bin/tarvek ]; then
  echo "run.sh: building Tarvek in build/release (the first build takes several minutes; its output goes to $log)..." >&2
fi
# The build's own output goes to a log, shown only when the build fails.
if ! { cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEK_TESTS=OFF &&
       cmake --build build/release -j "$jobs"; } >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "run.sh: the build failed; its whole output is in $log" >&2
  exit 1
fi
exec build/release/bin/tarvek examples/knapsack.qzp "$@"
