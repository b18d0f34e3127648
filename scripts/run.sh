#!/usr/bin/env bash
# Installs what is missing, builds the release library and the stand-in host program, and runs
# the program. Without arguments it clears build/demo and syncs the program's own seeded fake
# ServiceAPI into it; arguments go to the program:
#     scripts/run.sh [--service-url URL] [--password-file FILE] [--location TARGET] DEST
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --target kivo-sync-host
if [ $# -eq 0 ]; then
    rm -rf build/demo
    set -- build/demo
fi
exec build/release/synchost/kivo-sync-host "$@"
