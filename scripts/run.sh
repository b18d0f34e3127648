#!/usr/bin/env bash
# Installs what is missing, builds the release libraries and says where they are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release
echo "Built libraries:"
find "$PWD/build/release" -maxdepth 2 \( -name '*.so' -o -name '*.a' \) -print | sort
