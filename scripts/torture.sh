#!/usr/bin/env bash
# Runs the randomized end-to-end check (docs/ARCHITECTURE.md, "Torture"): sync scenarios of the
# stand-in host program against the fake ServiceAPI, each from a seed, for the given seconds
# (default 600), or replays one seed. A failing seed prints what broke, what the scenario did
# and the one command that replays it, and the script fails.
#
#   scripts/torture.sh                   ten minutes, seeds from the clock
#   scripts/torture.sh 60                one minute
#   scripts/torture.sh 0 1234            replays seed 1234
#   scripts/torture.sh regressions       replays every seed of torture/regressions.txt
#   scripts/torture.sh ci                the fixed seeds of the CI part (about a minute on 2 cores)
#   scripts/torture.sh mutants [NAME..]  each fault of torture/mutants/ (or those named) made in
#                                        a copy of the sources, built, and run through the CI
#                                        part after the copy without one: "caught" (an
#                                        invariant failed) or "missed" each (not run by CI)
#   scripts/torture.sh 600 "" --on=kill  further options go to the program (kivo-torture --help)
#
# It builds the release build (build/release) and runs LS_TORTURE_JOBS scenarios at a time
# (default 2). Kinds of step and fault listed in `known` are left out while the faults they find
# are known and not mended yet; `--on=<kind>` brings one back, `--kinds=...` names the whole set.
set -euo pipefail
cd "$(dirname "$0")/.."

# kind: the fault it finds today
known=(
)
off=$(IFS=,; echo "${known[*]}")

# The CI part's seeds: from 1, as many as take about a minute with two at a time on 2 cores.
ci_seeds=36

# The faults of torture/mutants/, each a patch of the sources whose first line says the fault
# and what catches it: each is applied to a copy of the tree in build/mutants (kept between
# runs, so that only what a patch touches is built again), its release kivo-sync-host built,
# and the CI part's seeds run against it by the unchanged checker until one fails. The checker
# and its preloaded library are copied once at the start, so a build meanwhile changes neither. The copy
# without a patch runs the same seeds first: a seed that fails there would count every patch
# caught, so nothing goes on. A patch is caught only where an invariant fails (1 and up): a
# crash or a seed that no longer reaches its conditions is not. A patch the CI seeds miss runs
# the replayed seeds too, to tell which of them catch it, and those that only stopped reaching
# what they were kept for, apart.

# The checker as run_mutants copied it, and the folder of the copies.
checker=()
frozen=

# The first line of the first failing seed in $1 that names an invariant from 1 up; empty when
# none does.
caught_by() {
    awk '/^FAILED seed/ { seed = $3 }
         /^  invariant [1-9][0-9]*:/ { sub(/^  /, ""); print "seed " seed ": " $0; exit }' "$1"
}

# The seeds in $1 that failed only as replays that no longer reach their conditions.
unreached_in() {
    awk '/^FAILED seed/ { seed = $3 }
         /^  invariant 0: the seed no longer reaches/ { print seed }' "$1" | sort -u | paste -sd' '
}

# Runs the CI part's seeds against the host program $1 into $2; its exit status.
run_ci_seeds() {
    local status=0
    "${checker[@]}" "${args[@]}" --first-seed 1 --count "$ci_seeds" \
        --program "$1" --no-keep --until-failure >"$2" 2>&1 || status=$?
    return $status
}

run_mutants() {
    local build=build/release scratch=build/mutants missed=0 patch name status found
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target kivo-torture >/dev/null
    # The checker and the library it preloads into the program, copied once: a build of the
    # release tree while this runs changes neither.
    frozen=$(mktemp -d)
    trap 'rm -rf "$frozen"' EXIT
    cp "$build/torture/kivo-torture" "$build/torture/libkill_after_rename.so" "$frozen/"
    checker=("$frozen/kivo-torture" --preload "$frozen/libkill_after_rename.so")
    # The tree as it is here, tracked and new files, copied over the copy where they differ
    # (with the time of the copy, so that they are built again).
    rm -rf "$scratch/new"
    mkdir -p "$scratch/new" "$scratch/src"
    git ls-files -z --cached --others --exclude-standard |
        tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$scratch/new"
    { diff -rq "$scratch/new" "$scratch/src" || true; } |
        sed -n "s|^Files $scratch/new/\(.*\) and .* differ\$|\1|p;s|^Only in $scratch/new/*\([^:]*\): |\1/|p" |
        while IFS= read -r file; do
            file=${file#/}
            mkdir -p "$scratch/src/$(dirname "$file")"
            cp -r "$scratch/new/$file" "$scratch/src/$file"
        done
    local launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$scratch/src" -B "$scratch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DLS_SANITIZE=OFF -DLS_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
    local program="$scratch/build/synchost/kivo-sync-host"
    if ! cmake --build "$scratch/build" -j3 --target kivo-sync-host >"$scratch/unchanged.build" 2>&1; then
        echo "the unchanged copy does not build (see $scratch/unchanged.build)"
        return 1
    fi
    status=0
    run_ci_seeds "$program" "$scratch/unchanged.out" || status=$?
    if [ "$status" != 0 ]; then
        echo "the unchanged program fails the CI part's seeds: nothing is judged" \
            "($(grep -a -m1 -A1 '^FAILED seed' "$scratch/unchanged.out" | paste -sd' ');" \
            "see $scratch/unchanged.out)"
        return 1
    fi
    local patches=("$@")
    if [ ${#patches[@]} -eq 0 ]; then
        patches=(torture/mutants/*.patch)
    else
        patches=("${patches[@]/#/torture/mutants/}")
        patches=("${patches[@]/%/.patch}")
    fi
    for patch in "${patches[@]}"; do
        name=$(basename "$patch" .patch)
        if ! patch -d "$scratch/src" -p1 -s -f --dry-run <"$patch" >/dev/null; then
            echo "$name: does not apply"
            missed=1
            continue
        fi
        patch -d "$scratch/src" -p1 -s -f <"$patch"
        if ! cmake --build "$scratch/build" -j3 --target kivo-sync-host >"$scratch/$name.build" 2>&1; then
            echo "$name: does not build (see $scratch/$name.build)"
            missed=1
        else
            status=0
            run_ci_seeds "$program" "$scratch/$name.out" || status=$?
            found=$(caught_by "$scratch/$name.out")
            if [ "$status" = 1 ] && [ -n "$found" ]; then
                echo "$name: caught ($found)"
            elif [ "$status" = 0 ] || [ "$status" = 1 ]; then
                echo "$name: missed by the CI seeds ($(sed -n 1p "$patch" | sed 's/^# //'))"
                if [ "$status" = 1 ]; then
                    echo "  the program failed, no invariant: $(grep -a -m1 -A1 '^FAILED seed' \
                        "$scratch/$name.out" | sed -n '2s/^ *//p')"
                fi
                status=0
                "${checker[@]}" --jobs "${LS_TORTURE_JOBS:-2}" --no-keep \
                    --replay torture/regressions.txt --program "$program" \
                    >"$scratch/$name.replays" 2>&1 || status=$?
                found=$(caught_by "$scratch/$name.replays")
                echo "  replayed seeds: ${found:-none catches it}"
                found=$(unreached_in "$scratch/$name.replays")
                if [ -n "$found" ]; then
                    echo "  replayed seeds that only no longer reach their conditions: $found"
                fi
                missed=1
            else
                echo "$name: the check did not run (see $scratch/$name.out)"
                missed=1
            fi
        fi
        patch -d "$scratch/src" -p1 -s -f -R <"$patch"
    done
    return $missed
}

args=(--jobs "${LS_TORTURE_JOBS:-2}")
if [ -n "$off" ]; then
    args+=(--off="$off")
fi
if [ "${1:-}" = mutants ]; then
    shift
    run_mutants "$@"
    exit
fi

seconds=${1:-600}
seed=${2:-}
shift $(($# < 2 ? $# : 2))

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kivo-torture
if [ "$seconds" = regressions ]; then
    args+=(--replay torture/regressions.txt)
elif [ "$seconds" = ci ]; then
    args+=(--first-seed 1 --count "$ci_seeds")
elif [ -n "$seed" ]; then
    args+=(--seed "$seed")
else
    args+=(--seconds "$seconds")
fi
exec "$build/torture/kivo-torture" "${args[@]}" "$@"
