#!/usr/bin/env bash
# The Standalone application with audio as Linux users run it: on a JACK
# server (JACK's dummy driver stands in for a sound card) it appears as a
# JACK client with its ports and says nothing about missing devices; with no
# server and no sound card it tells the user so.
# Usage: standalone-jack.sh <path to the Standalone executable>
set -euo pipefail
app=$1
[ -x "$app" ] || { echo "no Standalone at $app" >&2; exit 1; }
for tool in jackd jack_lsp; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (tools/deps.sh test installs jackd2)" >&2; exit 1; }
done

export HOME=$(mktemp -d) XDG_DATA_HOME= XDG_CONFIG_HOME=
# A server of our own, so that a user's JACK (or another run) is never touched.
export JACK_DEFAULT_SERVER="k19varn-test-$$" JACK_NO_AUDIO_RESERVATION=1
jack=
cleanup() {
    [ -n "$jack" ] && kill "$jack" 2> /dev/null && wait "$jack" 2> /dev/null
    rm -rf "$HOME"
}
trap cleanup EXIT

"$(dirname "$0")/../support/with-display.sh" bash -euo pipefail -c '
    app=$1
    wait_for() {
        local end=$((SECONDS + $1))
        shift
        until "$@"; do
            [ $SECONDS -lt $end ] || return 1
            sleep 0.1
        done
    }
    notice_shown() { xdotool search --onlyvisible --name "^No audio device$" > /dev/null 2>&1; }
    window_shown() { xdotool search --onlyvisible --name "^K19 Varn$" > /dev/null 2>&1; }

    # No JACK server and no sound card: the user is told.
    "$app" > "$HOME/no-device.log" 2>&1 &
    pid=$!
    wait_for 60 window_shown || { echo "no K19 Varn window appeared"; cat "$HOME/no-device.log"; exit 1; }
    wait_for 30 notice_shown || { echo "nothing told the user that no audio device could be opened"; exit 1; }
    echo "without a device: the notice is shown"
    kill -TERM "$pid"; wait "$pid" 2> /dev/null || true
' _ "$app"

# With a JACK server running, the application opens it by itself.
jackd --no-realtime -d dummy -r 48000 -p 256 > "$HOME/jackd.log" 2>&1 &
jack=$!
for _ in $(seq 1 300); do
    jack_lsp > /dev/null 2>&1 && break
    kill -0 "$jack" 2> /dev/null || { echo "jackd did not start:"; cat "$HOME/jackd.log"; exit 1; }
    sleep 0.1
done
jack_lsp > /dev/null 2>&1 || { echo "jackd did not answer"; exit 1; }

"$(dirname "$0")/../support/with-display.sh" bash -euo pipefail -c '
    app=$1
    wait_for() {
        local end=$((SECONDS + $1))
        shift
        until "$@"; do
            [ $SECONDS -lt $end ] || return 1
            sleep 0.1
        done
    }
    has_ports() { jack_lsp 2> /dev/null | grep -q "^K19 Varn:"; }

    "$app" > "$HOME/jack.log" 2>&1 &
    pid=$!
    wait_for 60 has_ports || { echo "K19 Varn did not appear as a JACK client:"; jack_lsp; cat "$HOME/jack.log"; exit 1; }
    jack_lsp | grep "^K19 Varn:"
    outputs=$(jack_lsp | grep -c "^K19 Varn:out_" || true)
    [ "$outputs" -ge 2 ] || { echo "expected the stereo outputs, found $outputs"; exit 1; }
    if xdotool search --onlyvisible --name "^No audio device$" > /dev/null 2>&1; then
        echo "the no-device notice was shown although JACK runs"; exit 1
    fi
    kill -TERM "$pid"; wait "$pid" 2> /dev/null || true
    echo "Standalone ran as a JACK client"
' _ "$app"
