#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: with the sanitizers
# (build/test) and optimised (build/release), so that a fault only one of them shows cannot land.
# A test that runs past ten minutes fails rather than stalling the run.
# Then runs the randomized end-to-end check (scripts/torture.sh): every seed that once failed,
# and the fixed seeds of its CI part (about a minute); and, when clang is there, every fuzz
# target for 20 s (scripts/fuzz.sh), so that a parser that regressed fails too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The benchmarks build with the sanitizers only: the tests do not need them twice.
for build in "test Debug ON ON" "release Release OFF OFF"; do
    read -r dir type sanitize benchmarks <<<"$build"
    cmake -S . -B "build/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DLS_SANITIZE="$sanitize" \
        -DLS_BUILD_BENCHMARKS="$benchmarks"
    cmake --build "build/$dir"
    ctest --test-dir "build/$dir" --output-on-failure --timeout 600 -j "$(nproc)"
done
LS_TORTURE_JOBS=2 scripts/torture.sh regressions
LS_TORTURE_JOBS=2 scripts/torture.sh ci
if command -v "${LS_FUZZ_CXX:-clang++-14}" >/dev/null; then
    scripts/fuzz.sh 20
fi
