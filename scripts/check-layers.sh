#!/usr/bin/env bash
# Checks that no folder includes a folder above it (docs/ARCHITECTURE.md, "Layers").
# Prints each include that breaks the rule and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
# The rules are patterns, never file names.
set -f

# folder: the folders its files may include (besides itself)
allowed() {
    case "$1" in
        platform) echo "platform" ;;  # the top: WinTypes, LastError; BuiltInClasses wires all
        platform/text) echo "platform" ;;
        platform/system) echo "platform platform/text" ;;
        platform/com) echo "platform platform/text platform/system" ;;
        platform/registry) echo "platform platform/text platform/system" ;;
        platform/comserver) echo "platform platform/text platform/system platform/com platform/registry" ;;
        platform/xml) echo "platform platform/text platform/system platform/com" ;;
        platform/net) echo "platform platform/text platform/system platform/com platform/xml" ;;
        platform/ui) echo "platform platform/text platform/system" ;;
        CorvaneCommon) echo "platform platform/*" ;;
        # The host's contract stands on the platform alone.
        hostapi) echo "platform platform/*" ;;
        KIVOCommon/http) echo "platform platform/* CorvaneCommon hostapi" ;;
        KIVOCommon/filter) echo "platform platform/* CorvaneCommon hostapi KIVOCommon/http" ;;
        KIVOHPRMSync/*) echo "platform platform/* CorvaneCommon hostapi KIVOCommon/* KIVOHPRMSync/*" ;;
        # The fake ServiceAPI speaks HTTP over the platform only.
        fakeservice) echo "platform platform/*" ;;
        # The stand-in host program embeds the fake ServiceAPI; it never links the libraries
        # whose process-wide state belongs to the filter library it loads.
        synchost) echo "platform platform/* hostapi fakeservice" ;;
        # Only tests, benchmarks, fuzz targets and the torture harness may include tests/.
        tests/*|benchmarks|benchmarks/*|fuzz/*|torture) echo "*" ;;
        *) echo "platform platform/* CorvaneCommon hostapi KIVOCommon/* KIVOHPRMSync/* fakeservice synchost" ;;
    esac
}

# The top of platform/ may include only its own top files, except BuiltInClasses.cpp, which
# registers the classes of xml/ and net/; com/ reaches it through BuiltInClasses.h alone.
bad=0
while IFS=: read -r file inc; do
    folder=${file%/*}
    target=${inc%/*}
    [ "$target" = "$folder" ] && continue
    ok=0
    for rule in $(allowed "$folder"); do
        # shellcheck disable=SC2053
        if [[ $rule == "*" || $target == $rule ]]; then ok=1; break; fi
    done
    [ "$folder" = platform ] && ok=0
    [ "$file" = platform/BuiltInClasses.cpp ] && ok=1
    [ "$folder" = platform/com ] && [ "$inc" = platform/BuiltInClasses.h ] && ok=1
    if [ $ok = 0 ]; then
        echo "$file includes $inc"
        bad=1
    fi
done < <(git grep -E '^#include "[A-Za-z]+/' -- '*.h' '*.cpp' | sed -E 's/:#include "([^"]+)".*/:\1/')
exit $bad
