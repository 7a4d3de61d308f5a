#!/usr/bin/env bash
# Runs one fuzzer for a bounded number of inputs from its seeds, the way the
# test suite does: fixed seed, fresh work folder, findings kept beside it.
#   run_fuzzer.sh FUZZER SEEDS WORK RUNS [REGRESSIONS]
# Inputs under REGRESSIONS (earlier findings) are replayed first.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 runs=$4 regressions=${5:-}
if [ ! -x "$fuzzer" ]; then
    echo "no fuzzer at $fuzzer (clang missing?)"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work/corpus" "$work/findings"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:print_stacktrace=1:halt_on_error=1"
exec "$fuzzer" -runs="$runs" -seed=1 -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 -error_exitcode=1 \
    -artifact_prefix="$work/findings/" "$work/corpus" "$seeds" \
    ${regressions:+$([ -d "$regressions" ] && echo "$regressions")}
