#!/usr/bin/env bash
# Measures what a cold build costs: configures a fresh folder, builds
# everything scripts/test.sh builds with the compiler cache switched off, and
# prints the wall time, the user and system CPU time, the peak memory of the
# largest single process and the number of build steps.
#
#   scripts/build-cost.sh [-j JOBS] [BUILD_FOLDER]
#
# Without a folder it builds into a temporary one and removes it afterwards.
# JOBS defaults to the number of processors; -j 2 shows what CI's 2-core
# machine sees.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
if [ "${1:-}" = "-j" ]; then
  jobs="$2"
  shift 2
fi
if [ -n "${1:-}" ]; then
  build="$1"
  [ -e "$build" ] && { echo "$build exists: give a new folder." >&2; exit 2; }
else
  build="$(mktemp -d)/build"
  trap 'rm -rf "$(dirname "$build")"' EXIT
fi
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package 'time')." >&2; exit 2; }

export CCACHE_DISABLE=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VX4_BUILD_TYPE:-Debug}" >/dev/null
report="$build/build-cost.txt"
/usr/bin/time -o "$report" -f '%e %U %S %M' cmake --build "$build" --parallel "$jobs" >"$build/build-cost.log"
# Ninja numbers its steps "[done/total]"; the last line has the total.
steps="$(grep -o '^\[[0-9]*/[0-9]*\]' "$build/build-cost.log" | tail -n 1 | tr -d '[]' | cut -d/ -f2)"
read -r wall user sys peak_kb <"$report"
printf 'build steps   %s\n' "$steps"
printf 'jobs          %s\n' "$jobs"
printf 'wall          %s s\n' "$wall"
printf 'user CPU      %s s\n' "$user"
printf 'system CPU    %s s\n' "$sys"
printf 'CPU total     %s s\n' "$(awk "BEGIN{print $user + $sys}")"
printf 'peak memory   %s MB (largest single process)\n' "$(( peak_kb / 1024 ))"
