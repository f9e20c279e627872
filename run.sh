#!/usr/bin/env bash
# Builds what is missing (optimised) and runs the main job: the example model.
# Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEK_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" >/dev/null
exec build/release/examples/knapsack "$@"
