#!/usr/bin/env bash
# Builds the libFuzzer targets (CMake preset "fuzz": clang with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs them.
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]   one target
#   scripts/fuzz.sh all SECONDS                             every target, in parallel
#
# Targets: qzp_compile qzp_run qzm_text qzb_binary lp mps cmdline coders.
# A run starts from the committed seeds of fuzz/corpus/TARGET and keeps what
# it finds in build/fuzz/corpus/TARGET; an input that fails (crash, leak,
# sanitizer report, timeout of 10 s, over 2 GiB) is written to
# build/fuzz/findings/TARGET/ and the script exits with a non-zero status.
# FUZZ_PARALLEL caps how many targets "all" runs at once (default: half the
# cores); TARVEK_JOBS the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
targets=(qzp_compile qzp_run qzm_text qzb_binary lp mps cmdline coders)

if [ $# -lt 2 ]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
target=$1
seconds=$2
shift 2

bash scripts/deps.sh
jobs=${TARVEK_JOBS:-$(nproc)}
cmake --preset fuzz >/dev/null
if [ "$target" = all ]; then
  cmake --build build/fuzz -j "$jobs" --target fuzz_targets
else
  cmake --build build/fuzz -j "$jobs" --target "fuzz_$target"
fi

dictionary() {
  case $1 in
    qzp_compile | qzp_run) echo qzp ;;
    qzm_text | qzb_binary) echo qzm ;;
    lp | mps | cmdline) echo "$1" ;;
  esac
}

# Runs one target for the given time; its log goes to build/fuzz/logs/TARGET.log.
run_one() {
  local name=$1 time=$2
  shift 2
  local work=$root/build/fuzz/corpus/$name findings=$root/build/fuzz/findings/$name
  local scratch
  mkdir -p "$work" "$findings" "$root/build/fuzz/logs"
  # Programs may read and write files relative to their working directory.
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarvek-fuzz-$name.XXXXXX")
  local options=(-max_total_time="$time" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$findings/")
  local dict
  dict=$(dictionary "$name")
  [ -n "$dict" ] && options+=(-dict="$root/fuzz/dict/$dict.dict")
  # QZP values are plain reference counts: a cycle a program makes (a map
  # holding itself) is never freed, by design, so programs run without the
  # leak check.
  [ "$name" = qzp_run ] && options+=(-detect_leaks=0)
  local status=0
  (cd "$scratch" && "$root/build/fuzz/fuzz/fuzz_$name" "${options[@]}" "$@" "$work" "$root/fuzz/corpus/$name") \
    >"$root/build/fuzz/logs/$name.log" 2>&1 || status=$?
  rm -rf "$scratch"
  local stats
  stats=$(grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|#[0-9]+ +DONE)' \
    "$root/build/fuzz/logs/$name.log" | tr -s ' ' | tr '\n' ' ' || true)
  if [ $status -ne 0 ]; then
    echo "fuzz $name: FAILED (status $status), see build/fuzz/logs/$name.log and build/fuzz/findings/$name/"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|property failed|.*runtime error)' "$root/build/fuzz/logs/$name.log" | head -5 || true
    return 1
  fi
  echo "fuzz $name: ok; $stats"
}

if [ "$target" != all ]; then
  run_one "$target" "$seconds" "$@"
  exit $?
fi

parallel=${FUZZ_PARALLEL:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n || true
  done
  rm -f "build/fuzz/logs/$name.failed"
  (run_one "$name" "$seconds" || touch "build/fuzz/logs/$name.failed") &
done
wait
failed=0
for name in "${targets[@]}"; do
  [ -e "build/fuzz/logs/$name.failed" ] && failed=1
done
exit $failed
