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
# The whole output is kept in the build tree; when a test fails, what its
# assertions said is printed again after CTest's summary, where a reader of
# the log's last lines finds it.
log="$dir/ctest-output.log"
if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"; then
  echo
  echo "What the failed tests reported (whole output in $log):"
  grep -E -A4 ': Failure$|^\[  FAILED  \]|Sanitizer|runtime error|Test timeout|\*\*\*Exception' "$log" | grep -v '^ *Start ' | head -60 || true
  exit 1
fi
