#!/usr/bin/env bash
# Builds the fuzz targets as libFuzzer programs (clang,
# -fsanitize=fuzzer,address,undefined) into build-fuzz/ (FUZZ_BUILD_DIR
# overrides) and runs each for 60 s (ZK4_FUZZ_SECONDS), as many at once as
# there are cores, from its seeds: fuzz/corpus/<target> and a fresh set made
# from the simulated devices. A crash, a hang, a sanitizer report or a failed
# check fails the run. The input that did it is kept under
# build-fuzz/fuzz-artifacts/<target>/ and printed in base64: once the fault
# is mended it goes into fuzz/regressions/<target>/, where the replay test
# (fuzz_replay_tests) runs it in every sanitizer build from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/sanitizer-env.sh

BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
RUN_SECONDS=${ZK4_FUZZ_SECONDS:-60}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Everything instrumented for coverage; only the fuzz programs link libFuzzer.
cmake -S . -B "$BUILD_DIR" -G Ninja "${launcher[@]}" \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=${zk4_sanitize_flags/address,undefined/fuzzer-no-link,address,undefined}" \
  -DZK4_WITH_QT=OFF -DZK4_FUZZ=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target zk4_fuzzers zk4_fuzz_seeds

root=$(pwd)
out=$(cd "$BUILD_DIR" && pwd)
rm -rf "$out/fuzz-work" "$out/fuzz-seeds" "$out/fuzz-artifacts"
mkdir -p "$out/fuzz-work" "$out/fuzz-artifacts"
"$out/bin/zk4_fuzz_seeds" "$out/fuzz-seeds" >/dev/null

# Every target has its seed corpus; each must have been built.
targets=()
for dir in fuzz/corpus/*/; do
  t=$(basename "$dir")
  [ -x "$out/bin/fuzz_$t" ] || { echo "fuzz target $t was not built"; exit 1; }
  targets+=("$t")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets"; exit 1; }

run_one() {
  local t=$1
  mkdir -p "$out/fuzz-work/$t" "$out/fuzz-artifacts/$t"
  local start=$SECONDS rc=0
  # New inputs go to the work corpus; the seed folders are only read.
  (cd "$out/fuzz-artifacts/$t" && "$out/bin/fuzz_$t" -max_total_time="$RUN_SECONDS" -max_len=4096 -timeout=25 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/fuzz-artifacts/$t/" \
    "$out/fuzz-work/$t" "$root/fuzz/corpus/$t" "$out/fuzz-seeds/$t") >"$out/fuzz-work/$t.log" 2>&1 || rc=$?
  echo "$rc $((SECONDS - start))" >"$out/fuzz-work/$t.result"
}

# As many at once as there are cores.
jobs_max=$(nproc)
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  run_one "$t" &
done
wait

passed=0
failed=0
for t in "${targets[@]}"; do
  rc=1 took=?
  [ -f "$out/fuzz-work/$t.result" ] && read -r rc took <"$out/fuzz-work/$t.result"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/fuzz-work/$t.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/fuzz-work/$t.log")
  cov=$(grep -o 'cov: [0-9]*' "$out/fuzz-work/$t.log" | tail -1 || true)
  if [ "$rc" -eq 0 ]; then
    passed=$((passed + 1))
    echo "fuzz $t: clean, ${runs:-?} runs in ${took} s (${rate:-?}/s, ${cov:-cov: ?})"
  else
    failed=$((failed + 1))
    echo "fuzz $t: FAILED (exit $rc) after ${took} s"
    grep -v -E '^#[0-9]+|^INFO:|^MS:' "$out/fuzz-work/$t.log" | tail -60 || true
    for f in "$out/fuzz-artifacts/$t"/*; do
      [ -f "$f" ] || continue
      echo "input $f (base64), for fuzz/regressions/$t/ once mended:"
      base64 -w 0 "$f"
      echo
    done
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
