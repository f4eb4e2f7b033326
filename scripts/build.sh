#!/usr/bin/env bash
# Configures and builds the project with its tests. BUILD_DIR (default build) and
# MVNZ_SANITIZE=1 (ASan/UBSan, default folder build-asan) select the build; a folder
# configured without the tests (as the install lines do) gets them back.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ "${MVNZ_SANITIZE:-0}" = "1" ]; then
  BUILD_DIR=${BUILD_DIR:-build-asan}
  SAN=ON
else
  BUILD_DIR=${BUILD_DIR:-build}
  SAN=OFF
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DMVNZ_SANITIZE=$SAN -DMVNZ_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j "${MVNZ_JOBS:-$(nproc)}"
