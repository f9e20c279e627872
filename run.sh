#!/usr/bin/env bash
# Builds what is missing (optimised) and runs the main job: the tarvek program
# on the example QZP program examples/knapsack.qzp. Arguments are passed to the
# program as global variables (for example qzTimeLimit=10 qzSeed=3).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEK_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" >/dev/null
exec build/release/bin/tarvek examples/knapsack.qzp "$@"
