#!/usr/bin/env bash
# Builds everything (assertions on) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
jobs=${TARVEK_JOBS:-$(nproc)}
# TARVEK_SANITIZE=1: the same build and tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, in build/sanitize.
dir=build/test
sanitize=OFF
if [ "${TARVEK_SANITIZE:-0}" = 1 ]; then dir=build/sanitize; sanitize=ON; fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEK_ASSERTS=ON -DTARVEK_SANITIZE=$sanitize >/dev/null
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
