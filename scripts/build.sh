#!/usr/bin/env bash
# Configures and builds into build/ (BUILD_DIR overrides): every target, or
# only the ones named (scripts/build.sh zk4update-cli zk4sim); a named target
# that this configuration leaves out (-DZK4_BUILD_APP=OFF) is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja ${ZK4_CMAKE_ARGS:-} >/dev/null
if [ $# -eq 0 ]; then
  cmake --build "$BUILD_DIR" -j"$(nproc)"
  exit
fi
known=$(cmake --build "$BUILD_DIR" -- -t targets all | cut -d: -f1)
targets=()
for t in "$@"; do
  if grep -qx -- "$t" <<<"$known"; then
    targets+=("$t")
  else
    echo "build.sh: $t is not part of this configuration" >&2
  fi
done
[ ${#targets[@]} -eq 0 ] || cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${targets[@]}"
