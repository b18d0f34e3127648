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
#   scripts/torture.sh 600 "" --on=kill  further options go to the program (kivo-torture --help)
#
# It builds the release build (build/release) and runs LS_TORTURE_JOBS scenarios at a time
# (default 2). Kinds of step and fault listed in `known` are left out while the faults they find
# are known and not mended yet; `--on=<kind>` brings one back, `--kinds=...` names the whole set.
set -euo pipefail
cd "$(dirname "$0")/.."

# kind: the fault it finds today (none at present)
known=()
off=$(IFS=,; echo "${known[*]}")

# The CI part's seeds: from 1, as many as take about a minute with two at a time on 2 cores.
ci_seeds=36

seconds=${1:-600}
seed=${2:-}
shift $(($# < 2 ? $# : 2))

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kivo-torture
args=(--jobs "${LS_TORTURE_JOBS:-2}")
if [ -n "$off" ]; then
    args+=(--off="$off")
fi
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
