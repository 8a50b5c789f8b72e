#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# Extra arguments go to ctest (e.g. scripts/test.sh -L foundations).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build="${VX4_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
cd "$build"
# This run's log only: one left by an earlier run (or by a dashboard run,
# LastTest_<date>.log) would show checks this run never made.
rm -f Testing/Temporary/LastTest.log
console="$(mktemp)"
trap 'rm -f "$console"' EXIT
status=0
ctest --output-on-failure --parallel "$(nproc)" -LE bench "$@" | tee "$console" || status=$?
if [ "$status" -ne 0 ]; then
    # The failed checks again, last, where a log cut to its tail still shows
    # them. Only programs that failed count (a passing program may print a
    # crash handler's trace of a signal it ignores): each check with its
    # message up to its "Loc:" line (a QCOMPARE's expected value, a message
    # of several lines), a crash with its function, and a program ctest
    # stopped at its time limit with the function it was in.
    echo "Failed checks:"
    timedout="$(sed -nE 's/^.*Test +#[0-9]+: ([^ ]+) .*\*\*\*Timeout.*$/\1/p' "$console" | tr '\n' ' ')"
    awk -v timedout=" $timedout" '
        function flush(failed) {
            if (failed) {
                print "== " name
                if (index(timedout, " " name " ")) print "   stopped at its time limit in " (current == "" ? "its first function" : current)
                printf "%s", held
            }
            held = ""; current = ""; on = 0; crash = 0
        }
        /^[0-9]+\/[0-9]+ Testing: / { name = $3; held = ""; current = ""; next }
        /^Test Passed\./ { flush(0); next }
        /^Test Failed\./ { flush(1); next }
        /^INFO   : .*\(.*\) entering$/ { current = $3 }
        /^(FAIL!|XPASS|QFATAL) / { on = 1; n = 0 }
        /^Received signal / { crash = 2 }
        crash > 0 { crash--; held = held substr($0, 1, 300) "\n"; next }
        on { if (++n <= 12) held = held substr($0, 1, 300) "\n"; else if (n == 13) held = held "   ...\n" }
        on && /^   Loc: \[/ { on = 0 }' Testing/Temporary/LastTest.log 2>/dev/null | tail -n 80 || true
fi
exit "$status"
