#!/usr/bin/env bash
# Builds the tool and runs its main job.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/build.sh
exec "${BUILD_DIR:-build}/bin/zk4update-cli" --image-info "$@"
