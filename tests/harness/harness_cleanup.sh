#!/usr/bin/env bash
# Runs a harness around a command that lists the processes the harness started, then checks that none of
# them is left once the harness has returned.
#   harness_cleanup.sh desktop|emulators
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib.sh"
kind=$1
list=$(mktemp)
trap 'rm -f "$list"' EXIT

fail() { echo "FAIL: $*"; cat "$list"; exit 1; }

case $kind in
    desktop)
        # Inside: every process that carries this run's marker, with its program name.
        "$root/scripts/harness/desktop" run -- bash -c '
            . "$1/scripts/lib.sh"
            for dir in /proc/[0-9]*; do
                pid=${dir#/proc/}
                if tevu_has_marker "$pid" "$TEVU_HARNESS_ID"; then echo "$pid $(cat "$dir/comm" 2>/dev/null)"; fi
            done > "$2"' _ "$root" "$list" || fail "the desktop harness failed"
        for program in Xvfb openbox dbus-daemon at-spi-bus-laun gnome-keyring-d pulseaudio; do
            grep -q " $program\$" "$list" || fail "$program was not running inside the harness"
        done
        ;;
    emulators)
        if ! why=$("$root/scripts/harness/emulators" check); then
            echo "SKIP: $why"
            exit 0
        fi
        "$root/scripts/harness/emulators" run -- bash -c '
            echo "$EMU_FIRESTORE_PID $(cat /proc/$EMU_FIRESTORE_PID/comm)" > "$1"
            echo "$EMU_AUTH_PID $(cat /proc/$EMU_AUTH_PID/comm)" >> "$1"' _ "$list" \
            || fail "the emulator harness failed"
        grep -q " java\$" "$list" || fail "the Firestore emulator was not running"
        grep -q " node\$" "$list" || fail "the Authentication emulator was not running"
        ;;
    *)
        echo "usage: $0 desktop|emulators"; exit 2 ;;
esac

left=()
while read -r pid program; do
    [[ -n $pid ]] || continue
    tevu_alive "$pid" && [[ $(cat "/proc/$pid/comm" 2> /dev/null) == "$program" ]] && left+=("$pid:$program")
done < "$list"
(( ${#left[@]} == 0 )) || fail "still running after the harness returned: ${left[*]}"
echo "PASS: $(wc -l < "$list") processes started by the $kind harness, none left"
