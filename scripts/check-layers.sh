#!/usr/bin/env bash
# Checks the includes between folders (docs/ARCHITECTURE.md, "Layers"): a folder's files may
# include only its own folder and what its rule below names; a folder with no rule is an error,
# and so is an include that climbs with "..". Every .h and .cpp file counts, whether git knows it
# or not (build*/ and hidden folders aside). Prints each include that breaks a rule and fails
# when there is one.
#
#   scripts/check-layers.sh               checks this checkout
#   scripts/check-layers.sh ROOT          checks the tree at ROOT
#   scripts/check-layers.sh --self-check  shows on small trees that each kind of fault is caught
set -euo pipefail
# The rules are patterns to match includes against, never to expand against the disk.
set -f

# folder: the folders (or single headers) its files may include besides their own; fails for a
# folder without a rule.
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
        KIVOHPRMSync/filter) echo "platform platform/* CorvaneCommon hostapi KIVOCommon/*" ;;
        # The COM server wraps the filter; the filter never reaches back into it.
        KIVOHPRMSync/com) echo "platform platform/* CorvaneCommon hostapi KIVOCommon/* KIVOHPRMSync/filter" ;;
        # The fake ServiceAPI speaks HTTP over the platform only.
        fakeservice) echo "platform platform/*" ;;
        # The stand-in host program embeds the fake ServiceAPI; it never links the libraries
        # whose process-wide state belongs to the filter library it loads.
        synchost) echo "platform platform/* hostapi fakeservice" ;;
        # The randomized check drives the host program and reads its report; of the test support
        # it uses only the part without GoogleTest.
        torture) echo "platform platform/text hostapi fakeservice synchost tests/support/ChildProcess.h tests/support/FileFixture.h tests/support/TempDirectory.h" ;;
        # Preloaded into the host program: system headers only.
        torture/shim) echo "" ;;
        # Only tests, benchmarks and fuzz targets may include tests/, and anything else.
        tests/*|benchmarks|benchmarks/*|fuzz/*) echo "*" ;;
        *) return 1 ;;
    esac
}

# The sources under the current folder, without "./".
sources() {
    find . \( -path './build*' -o -name '.?*' \) -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) \
        -print | sed 's|^\./||' | sort
}

# Prints every include of the tree at the current folder that breaks a rule; fails when one does.
check() {
    local bad=0 file folder inc target ok rule
    local -A rules=()
    local -a files=()
    mapfile -t files < <(sources)
    for file in "${files[@]}"; do
        folder=${file%/*}
        [ "$folder" = "$file" ] && folder=.
        [ -n "${rules[$folder]+set}" ] && continue
        if ! rules[$folder]=$(allowed "$folder"); then
            echo "$folder/: no rule for this folder"
            bad=1
        fi
    done
    [ ${#files[@]} = 0 ] && return $bad
    while IFS=: read -r file inc; do
        folder=${file%/*}
        target=${inc%/*}
        ok=0
        if [[ $inc == *..* ]]; then
            ok=0
        elif [ "$target" = "$folder" ]; then
            ok=1
        else
            for rule in ${rules[$folder]}; do
                # shellcheck disable=SC2053
                if [[ $rule == "*" || $target == $rule || $inc == $rule ]]; then ok=1; break; fi
            done
            # The top of platform/ may include only its own top files, except
            # BuiltInClasses.cpp, which registers the classes of xml/ and net/; com/ reaches it
            # through BuiltInClasses.h alone.
            [ "$folder" = platform ] && ok=0
            [ "$file" = platform/BuiltInClasses.cpp ] && ok=1
            [ "$folder" = platform/com ] && [ "$inc" = platform/BuiltInClasses.h ] && ok=1
        fi
        if [ $ok = 0 ]; then
            echo "$file includes $inc"
            bad=1
        fi
    done < <(printf '%s\0' "${files[@]}" |
        xargs -0 grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' |
        sed -E 's/^([^:]*):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1:\2/')
    return $bad
}

# Each case: a tree of "file:include" lines, whether the check must pass, a text its output must
# hold. A case named "untracked" commits its first file in git and leaves the others untracked.
self_check() {
    local failed=0 root name expect want line file inc output status
    local cases=(
        "clean|pass||synchost/A.h:hostapi/B.h hostapi/B.h:platform/C.h platform/C.h:"
        "unknown folder|fail|synchost/sub/: no rule|synchost/sub/A.h:KIVOCommon/filter/B.h KIVOCommon/filter/B.h:"
        "root file|fail|./: no rule|A.cpp:"
        "filter includes com|fail|KIVOHPRMSync/filter/A.cpp includes KIVOHPRMSync/com/B.h|KIVOHPRMSync/filter/A.cpp:KIVOHPRMSync/com/B.h KIVOHPRMSync/com/B.h:KIVOHPRMSync/filter/C.h KIVOHPRMSync/filter/C.h:"
        "climbing include|fail|includes ../KIVOCommon/http/B.h|synchost/A.h:../KIVOCommon/http/B.h"
        "torture beyond its support|fail|torture/A.cpp includes tests/support/TestKdc.h|torture/A.cpp:tests/support/TestKdc.h torture/B.cpp:tests/support/FileFixture.h"
        "untracked|fail|synchost/B.h includes KIVOCommon/http/C.h|synchost/A.h:hostapi/B.h synchost/B.h:KIVOCommon/http/C.h"
    )
    for entry in "${cases[@]}"; do
        IFS='|' read -r name expect want tree <<<"$entry"
        root=$(mktemp -d)
        for line in $tree; do
            file=${line%%:*}
            inc=${line#*:}
            mkdir -p "$root/$(dirname "$file")"
            if [ -n "$inc" ]; then echo "#include \"$inc\"" >"$root/$file"; else : >"$root/$file"; fi
        done
        if [ "$name" = untracked ]; then
            git -C "$root" init -q
            git -C "$root" add "${tree%%:*}"
            git -C "$root" -c user.name=check -c user.email=check@localhost commit -qm tree
        fi
        status=0
        output=$(cd "$root" && check) || status=$?
        rm -rf "$root"
        if { [ "$expect" = pass ] && [ $status != 0 ]; } ||
            { [ "$expect" = fail ] && { [ $status = 0 ] || [[ $output != *"$want"* ]]; }; }; then
            echo "self-check '$name': expected $expect${want:+ with \"$want\"}, got status $status:"
            echo "$output"
            failed=1
        fi
    done
    return $failed
}

if [ "${1:-}" = --self-check ]; then
    self_check
    exit
fi
cd "${1:-$(dirname "$0")/..}"
check
