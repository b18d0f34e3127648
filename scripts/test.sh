#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: with the sanitizers
# (build/test) and optimised (build/release), so that a fault only one of them shows cannot land.
# A test that runs past ten minutes fails rather than stalling the run.
# The fuzz targets are among the tests: each replays its seed corpus (scripts/fuzz.sh fuzzes them).
# Then runs the randomized end-to-end check (scripts/torture.sh): every seed that once failed,
# and the fixed seeds of its CI part.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Most tests and scenarios wait (for a child program, a stalled or slow answer, a retry's delay)
# far longer than they compute: several run on each core.
jobs=$(($(nproc) * 4))
# The benchmarks and the fuzz targets build with the sanitizers only: the tests do not need them
# twice.
for build in "test Debug ON ON" "release Release OFF OFF"; do
    read -r dir type sanitize extras <<<"$build"
    cmake -S . -B "build/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DLS_SANITIZE="$sanitize" \
        -DLS_BUILD_BENCHMARKS="$extras" -DLS_BUILD_FUZZ_REPLAYS="$extras" -DLS_WERROR=ON
    cmake --build "build/$dir"
    ctest --test-dir "build/$dir" --output-on-failure --timeout 600 -j "$jobs"
done
LS_TORTURE_JOBS=$jobs scripts/torture.sh regressions
LS_TORTURE_JOBS=$jobs scripts/torture.sh ci
