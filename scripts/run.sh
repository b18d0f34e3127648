#!/usr/bin/env bash
# Installs what is missing, builds the release library and the stand-in host program, and runs
# the program. Without arguments it clears build/demo and syncs the program's own seeded fake
# ServiceAPI into it; arguments go to the program as they are, so a relative DEST or password
# file is the caller's, wherever it calls this from:
#     scripts/run.sh [--service-url URL] [--password-file FILE] [--location TARGET] DEST
set -euo pipefail
# The checkout of the script itself, through any links to it, and whatever CDPATH holds.
root="$(dirname -- "$(dirname -- "$(readlink -f -- "$0")")")"
"$root/scripts/install-deps.sh"
# Warnings as errors are the project's own checks (scripts/test.sh), never a user's build: off,
# whatever an earlier configure of build/release left.
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLS_WERROR=OFF
cmake --build "$root/build/release" --target kivo-sync-host
if [ $# -eq 0 ]; then
    rm -rf "$root/build/demo"
    set -- "$root/build/demo"
fi
exec "$root/build/release/synchost/kivo-sync-host" "$@"
