#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds, starting from its seed corpus. A crash fails the run and leaves
# the input in BUILD/artifacts/NAME/; copy it to tests/fuzz/regressions/NAME/
# so that it stays a test. The inputs found stay in BUILD/corpus/NAME; only
# --merge adds those that reach new code to the seed corpus in the tree.
#   scripts/fuzz.sh SECONDS [BUILD]
#   scripts/fuzz.sh --merge [BUILD]
set -eu
SECONDS_EACH=${1:-60}
BUILD=${2:-build-fuzz}
ROOT=$(cd "$(dirname "$0")/.." && pwd)

if [ "$SECONDS_EACH" = "--merge" ]; then
  for program in "$BUILD"/tests/fuzz/fuzz_*; do
    name=$(basename "$program" | sed 's/^fuzz_//')
    [ -d "$BUILD/corpus/$name" ] || continue
    mkdir -p "$ROOT/tests/fuzz/corpus/$name"
    before=$(ls "$ROOT/tests/fuzz/corpus/$name" | wc -l)
    "$program" -merge=1 -timeout=10 "$ROOT/tests/fuzz/corpus/$name" "$BUILD/corpus/$name" \
      >"$BUILD/$name.merge.log" 2>&1
    after=$(ls "$ROOT/tests/fuzz/corpus/$name" | wc -l)
    echo "fuzz $name: $((after - before)) inputs added to tests/fuzz/corpus/$name"
  done
  exit 0
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DQURVE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
if ! cmake --build "$BUILD" -j "$(nproc)" >"$BUILD/build.log" 2>&1; then
  tail -40 "$BUILD/build.log" >&2
  echo "fuzz: the fuzzing build failed" >&2
  exit 1
fi

status=0
for program in "$BUILD"/tests/fuzz/fuzz_*; do
  name=$(basename "$program" | sed 's/^fuzz_//')
  work="$BUILD/corpus/$name"
  artifacts="$BUILD/artifacts/$name"
  mkdir -p "$work" "$artifacts"
  cp -n "$ROOT/tests/fuzz/corpus/$name"/* "$work"/ 2>/dev/null || true
  log="$BUILD/$name.log"
  if "$program" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "fuzz $name: ${SECONDS_EACH}s, $runs executions ($speed per second), no failure"
  else
    echo "fuzz $name: FAILED, see $log and $artifacts" >&2
    tail -40 "$log" >&2
    status=1
  fi
done
exit $status
