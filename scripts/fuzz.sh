#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (in build/fuzz) and runs each for the given
# number of seconds (default 60), LS_FUZZ_JOBS of them at a time (default: the processor count),
# one core each; the build uses as many jobs. Each target starts from its seed corpus
# (fuzz/<module>/<Target>/corpus) and the inputs it found before; new inputs are kept in
# build/fuzz/corpus/<Target>, the dictionary fuzz/<module>/<Target>/tokens.dict guides it. A
# target that crashes, times out or breaks its property leaves its reproducer in
# build/fuzz/crashes/<Target>/ and this prints the command that replays it; the script then
# fails.
#
#   scripts/fuzz.sh              every target for 60 s
#   scripts/fuzz.sh 600 Url      the targets whose name contains "Url", for 10 minutes
#
# LS_FUZZ_CXX names the compiler (default clang++-14); it needs clang's libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
filter=${2:-}
jobs=${LS_FUZZ_JOBS:-$(nproc)}
cxx=${LS_FUZZ_CXX:-clang++-14}
cc=${cxx/clang++/clang}
build=build/fuzz
# A stack frame used after its function returned is found too.
export ASAN_OPTIONS="detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLS_FUZZ=ON -DLS_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target fuzzers -j "$jobs"

# Runs one target; its output goes to build/fuzz/logs/<Target>.log.
run_target() {
    local source=$1
    local name folder corpus crashes log dict=()
    name=$(basename "$source" .cpp)
    folder=${source%.cpp}
    corpus=$build/corpus/$name
    crashes=$build/crashes/$name
    log=$build/logs/$name.log
    mkdir -p "$corpus" "$crashes" "$build/logs"
    [ -f "$folder/tokens.dict" ] && dict=(-dict="$folder/tokens.dict")
    local seeds=()
    [ -d "$folder/corpus" ] && seeds=("$folder/corpus")
    if "$build/fuzzers/$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$crashes/" "${dict[@]}" "$corpus" \
        "${seeds[@]}" >"$log" 2>&1; then
        echo "$name: clean for ${seconds} s ($(grep -o 'stat::number_of_executed_units: *[0-9]*' \
            "$log" | grep -o '[0-9]*$' || echo '?') runs)"
        return 0
    fi
    local reproducer
    reproducer=$(grep -o "Test unit written to .*" "$log" | tail -1 | sed 's/Test unit written to //')
    echo "$name: FAILED (log: $log)"
    grep -E "property broken|ERROR: (AddressSanitizer|libFuzzer|UndefinedBehaviorSanitizer)|runtime error|threw" \
        "$log" | head -5 | sed 's/^/    /'
    if [ -n "$reproducer" ]; then
        echo "    reproducer: $reproducer"
        echo "    replay it:  ASAN_OPTIONS=$ASAN_OPTIONS $build/fuzzers/$name $reproducer"
    fi
    return 1
}

mapfile -t targets < <(find fuzz -name "*${filter}*Fuzzer.cpp" | sort)
if ((${#targets[@]} == 0)); then
    echo "no fuzz target matches \"$filter\"" >&2
    exit 1
fi

failed=0
running=0
for source in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n || failed=1
        running=$((running - 1))
    fi
    run_target "$source" &
    running=$((running + 1))
done
while ((running > 0)); do
    wait -n || failed=1
    running=$((running - 1))
done
exit $failed
