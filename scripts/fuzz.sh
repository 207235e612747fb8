#!/usr/bin/env bash
# Builds the fuzz targets with clang (MORVEX_FUZZ) and runs each of them in turn for
# FUZZ_SECONDS seconds (default 60), one process at a time. The working corpus of each
# target is kept in the build folder and grows from run to run; it starts from the seeds
# of scripts/fuzz-seeds.py and the inputs of earlier findings (tests/fuzz-regressions/).
# An input that crashes, trips a sanitizer or breaks a property is copied into
# tests/fuzz-regressions/<target>/, where the test suite replays it, and the run fails.
#   FUZZ_BUILD   build folder (default build-fuzz)
#   FUZZ_TARGETS the targets to run (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
all="units_file legacy_conversion terms_file parse_value format_value manifest signature manifest_check"
targets=${FUZZ_TARGETS:-$all}
clang=${FUZZ_CXX:-clang++-14}
cc=${FUZZ_CC:-clang-14}

command -v "$clang" >/dev/null || { echo "fuzz: $clang is not installed (scripts/install-deps.sh)" >&2; exit 1; }
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=$cc CXX=$clang cmake -S . -B "$build" -G Ninja -DMORVEX_FUZZ=ON >/dev/null
fi
cmake --build "$build" --target fuzz_targets
python3 scripts/fuzz-seeds.py "$build/fuzz-seeds"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for target in $targets; do
    corpus=$build/fuzz-corpus/$target
    artifacts=$build/fuzz-artifacts/$target
    regressions=tests/fuzz-regressions/$target
    mkdir -p "$corpus" "$artifacts"
    inputs=("$corpus" "$build/fuzz-seeds/$target")
    [ -d "$regressions" ] && inputs+=("$regressions")
    echo "== fuzz_$target for $seconds s"
    # New inputs go to the first folder, the working corpus. One process, no workers.
    if ! "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=16384 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "${inputs[@]}" 2>"$artifacts/log"; then
        tail -n 40 "$artifacts/log" >&2
        mkdir -p "$regressions"
        for found in "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*; do
            [ -f "$found" ] || continue
            cp "$found" "$regressions/"
            echo "fuzz: kept $regressions/$(basename "$found")" >&2
        done
        failed+=("$target")
    else
        grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$artifacts/log" || true
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: findings in ${failed[*]}; replay them with the test TestFuzzRegressions" >&2
    exit 1
fi
