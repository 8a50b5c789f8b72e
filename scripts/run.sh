#!/usr/bin/env bash
# Installs what is missing, builds, and starts the queue display.
# Arguments go to the display (--use-http, --host H, --uuid U, ...).
#
#   scripts/run.sh            the display for a real point
#   scripts/run.sh --demo     a demonstration on this machine: a stand-in of
#                             the maker's server with a shift of orders that
#                             change every few seconds, and the display
#                             pointed at it (sign in with any domain, "demo")
#
# Without a screen (no DISPLAY or WAYLAND_DISPLAY) it runs offscreen; set
# QT_QPA_PLATFORM to choose yourself.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
demo=0
if [ "${1:-}" = "--demo" ]; then
  demo=1
  shift
fi
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${VX4_BUILD_DIR:-$root/build}"
app="$build/src/vx4App/vx4App"
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No screen found: the display runs offscreen."
  export QT_QPA_PLATFORM=offscreen
fi
# Remote images are cached in "cache" below the working directory.
mkdir -p "$build/run"
cd "$build/run"

if [ "$demo" -eq 0 ]; then
  exec "$app" "$@"
fi

# The demonstration keeps its point's data apart from a real one and starts
# afresh every time.
demo_dir="$build/run/demo"
rm -rf "$demo_dir"
mkdir -p "$demo_dir/data" "$demo_dir/config"
port_file="$demo_dir/server.port"
"$build/tests/support/fakeserver/vx4DemoServer" --port-file "$port_file" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -s "$port_file" ] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "The demo server did not start." >&2; exit 1; }
  sleep 0.1
done
[ -s "$port_file" ] || { echo "The demo server did not start in time." >&2; exit 1; }
port="$(cat "$port_file")"
echo "Demo: the stand-in server is at 127.0.0.1:$port. Sign in with the domain \"demo\":"
echo "the first sign-in sends the registration request (approved at once), the second signs in."
# The update check goes to a loopback port where nothing answers: the
# demonstration never asks for (or looks up) the real update host.
export VX4_UPDATE_ORIGIN="https://127.0.0.1:9"
# The stand-in serves every host name as an HTTP proxy. The demonstration
# does not announce itself to the terminals of the network (VX4_BEACON_OFF),
# and its peer server listens on loopback only (VX4_PEER_BIND).
env -u https_proxy -u HTTPS_PROXY -u HTTP_PROXY -u all_proxy -u ALL_PROXY -u no_proxy -u NO_PROXY \
  http_proxy="http://127.0.0.1:$port" \
  XDG_DATA_HOME="$demo_dir/data" XDG_CONFIG_HOME="$demo_dir/config" VX4_BEACON_OFF=1 VX4_PEER_BIND=127.0.0.1 \
  "$app" --use-http --host vx.test "$@"
