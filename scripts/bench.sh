#!/usr/bin/env bash
# Builds the benchmarks with optimisation into build-bench/ (or $VX4_BENCH_DIR)
# and runs them (ctest label "bench"). Each prints its figures, prefixed
# "BENCH", next to a reference measured in the same run, a bound or a target;
# none fails on a figure, only on an outcome. Extra arguments go to ctest
# (e.g. scripts/bench.sh -R queue).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX4_BENCH_DIR:-$root/build-bench}"
# vx4_bench: every program of the bench label; the display for its start-up figure.
targets=(vx4App vx4_bench)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Only what the benchmarks run; -l holds back new jobs on a loaded machine.
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}" -- -l "$(( $(nproc) + 2 ))"
export QT_QPA_PLATFORM=offscreen
cd "$build"
# One at a time: the figures must not share the machine with each other.
ctest --output-on-failure --verbose -L bench "$@" | grep -E '^[0-9]+: BENCH |tests passed|tests failed|\*\*\*|Failed|FAIL!' \
    | sed -E 's/^[0-9]+: BENCH /  /'
