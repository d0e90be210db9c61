#!/usr/bin/env bash
# The Standalone application with audio as Linux users run it: with no JACK
# server and no sound card it tells the user so; once a JACK server runs
# (JACK's dummy driver stands in for a sound card) it appears as a JACK
# client with its ports and says nothing about missing devices.
# Usage: standalone-jack.sh <path to the Standalone executable>
set -euo pipefail
app=$1
[ -x "$app" ] || { echo "no Standalone at $app" >&2; exit 1; }
for tool in jackd jack_lsp; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (tools/deps.sh test installs jackd2)" >&2; exit 1; }
done

support=$(cd "$(dirname "$0")/../support" && pwd)
export HOME=$(mktemp -d) XDG_DATA_HOME= XDG_CONFIG_HOME=
# A server of our own, so that a user's JACK (or another run) is never touched.
export JACK_DEFAULT_SERVER="k19varn-test-$$" JACK_NO_AUDIO_RESERVATION=1
trap 'rm -rf "$HOME"' EXIT

"$support/with-display.sh" bash -euo pipefail -c '
    app=$1
    source "$2/wait-for.sh"
    pid= jack=
    trap "kill \$pid \$jack 2> /dev/null || true; wait" EXIT

    window_shown() { xdotool search --onlyvisible --name "^K19 Varn$" > /dev/null 2>&1; }
    notice_shown() { xdotool search --onlyvisible --name "^No audio device$" > /dev/null 2>&1; }
    start_app() {
        "$app" > "$HOME/$1.log" 2>&1 &
        pid=$!
        wait_for 60 window_shown || { echo "no K19 Varn window appeared"; cat "$HOME/$1.log"; exit 1; }
    }
    stop_app() { kill -TERM "$pid"; wait "$pid" 2> /dev/null || true; pid=; }

    # No JACK server and no sound card: the user is told.
    start_app no-device
    wait_for 30 notice_shown || { echo "nothing told the user that no audio device could be opened"; exit 1; }
    echo "without a device: the notice is shown"
    stop_app

    # With a JACK server running, the application opens it by itself.
    jackd --no-realtime -d dummy -r 48000 -p 256 > "$HOME/jackd.log" 2>&1 &
    jack=$!
    jack_answers() {
        kill -0 "$jack" 2> /dev/null || { echo "jackd did not start:"; cat "$HOME/jackd.log"; exit 1; }
        jack_lsp > /dev/null 2>&1
    }
    wait_for 30 jack_answers || { echo "jackd did not answer"; exit 1; }

    has_ports() { jack_lsp 2> /dev/null | grep -q "^K19 Varn:"; }
    start_app jack
    wait_for 60 has_ports || { echo "K19 Varn did not appear as a JACK client:"; jack_lsp; cat "$HOME/jack.log"; exit 1; }
    jack_lsp | grep "^K19 Varn:"
    outputs=$(jack_lsp | grep -c "^K19 Varn:out_" || true)
    [ "$outputs" -ge 2 ] || { echo "expected the stereo outputs, found $outputs"; exit 1; }
    notice_shown && { echo "the no-device notice was shown although JACK runs"; exit 1; }
    stop_app
    echo "Standalone ran as a JACK client"
' _ "$app" "$support"
