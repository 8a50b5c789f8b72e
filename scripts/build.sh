#!/usr/bin/env bash
# Configures and builds the project into build/ (or $VX4_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX4_BUILD_DIR:-$root/build}"
# Lets ccache reuse compiles of files that a fresh checkout has just written.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}"
# Paths below the checkout are hashed relative to it, and the build folder is
# left out of the hash, so a fresh clone in another folder (CI clones anew
# every time) reuses the compiles of an earlier one. (The batch sources that
# CMake writes name the files by absolute path, so the cache finds them by
# their preprocessed text: keep ccache's default mode, not depend mode.)
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VX4_BUILD_TYPE:-Debug}" "$@" >/dev/null
# CMake 3.25 with Ninja misses headers that a reconfigure added to a target:
# make moc rescan every target whose file list changed.
find "$build" -path '*_autogen.dir/AutogenInfo.json' | while read -r info; do
  target_dir="$(dirname "$info")"
  stamp="$(dirname "$(dirname "$target_dir")")/$(basename "$target_dir" .dir)/timestamp"
  if [ "$info" -nt "$stamp" ]; then rm -f "$stamp"; fi
done
# -l: hold back new jobs while the machine is already loaded. The load average
# counts every running core of the machine, so it is weighed against all of
# them (not only those this build may use: pinned to two cores of a busy larger
# machine, it would otherwise wait at one job for as long as anything else runs
# there), and only the running ones (nproc --all counts hot-plug slots too).
cmake --build "$build" --parallel "$(nproc)" -- -l "$(( $(getconf _NPROCESSORS_ONLN) + 2 ))"
