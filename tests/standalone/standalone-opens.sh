#!/usr/bin/env bash
# Starts the Standalone application on a virtual desktop (a display with a
# window manager), as a user would, and checks that its window appears with
# the editor at its default size, stays up, and quits cleanly when asked.
# Usage: standalone-opens.sh <path to the Standalone executable>
set -euo pipefail
app=$1
[ -x "$app" ] || { echo "no Standalone at $app" >&2; exit 1; }

export HOME=$(mktemp -d) XDG_DATA_HOME= XDG_CONFIG_HOME=
trap 'rm -rf "$HOME"' EXIT

"$(dirname "$0")/../support/with-display.sh" bash -euo pipefail -c '
    app=$1
    # Polls a condition for up to $1 seconds.
    wait_for() {
        local end=$((SECONDS + $1))
        shift
        until "$@"; do
            [ $SECONDS -lt $end ] || return 1
            sleep 0.1
        done
    }

    "$app" > "$HOME/app.log" 2>&1 &
    pid=$!
    running() { kill -0 "$pid" 2> /dev/null; }
    window=
    # The window manager maps the window once the application has set it up.
    find_window() {
        running || { echo "the application ended early:"; cat "$HOME/app.log"; exit 1; }
        window=$(xdotool search --onlyvisible --name "^K19 Varn$" 2> /dev/null | head -1 || true)
        [ -n "$window" ]
    }
    wait_for 60 find_window || { echo "no K19 Varn window appeared"; exit 1; }

    # The editor (780 x 577) with the application'"'"'s option bar above it.
    big_enough() {
        read -r width height < <(xwininfo -id "$window" | awk "/Width:/ {w=\$2} /Height:/ {h=\$2} END {print w, h}")
        [ "$width" -ge 780 ] && [ "$height" -ge 577 ]
    }
    wait_for 30 big_enough || { echo "window smaller than the editor: $width x $height"; exit 1; }
    echo "window $window: $width x $height"
    running || { echo "the application ended after opening"; cat "$HOME/app.log"; exit 1; }

    # A user closes it; the application must end by itself.
    kill -TERM "$pid"
    stopped() { ! running; }
    if ! wait_for 30 stopped; then echo "the application did not quit"; kill -KILL "$pid"; exit 1; fi
    echo "Standalone opened its editor and quit"
' _ "$app"
