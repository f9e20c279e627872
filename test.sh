#!/usr/bin/env bash
# Builds everything (assertions on) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
jobs=${TARVEK_JOBS:-$(nproc)}
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEK_ASSERTS=ON >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs" "$@"
