#!/usr/bin/env bash
# Starts the Standalone application on a virtual display, as a user would
# start it on a desktop, and checks that its window appears with the editor
# at its default size, stays up, and quits cleanly when asked.
# Usage: standalone-opens.sh <path to the Standalone executable>
set -euo pipefail
app=$1
[ -x "$app" ] || { echo "no Standalone at $app" >&2; exit 1; }

export HOME=$(mktemp -d) XDG_DATA_HOME= XDG_CONFIG_HOME=
trap 'rm -rf "$HOME"' EXIT

xvfb-run -a -s "-screen 0 1280x1024x24" bash -euo pipefail -c '
    app=$1
    # No window manager runs here: create the atoms one would, so that the
    # framework can name its window properties.
    xprop -root -f _NET_WM_WINDOW_TYPE 32a -set _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING _NET_WM_STATE \
                _NET_WM_STATE_HIDDEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_ALLOWED_ACTIONS _NET_FRAME_EXTENTS _NET_WORKAREA \
                _MOTIF_WM_HINTS; do
        xprop -root -f K19VARN_ATOMS 32a -set K19VARN_ATOMS "$atom"
    done

    "$app" > "$HOME/app.log" 2>&1 &
    pid=$!
    window=
    for _ in $(seq 1 100); do
        window=$(xdotool search --name "^K19 Varn$" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "the application ended early:"; cat "$HOME/app.log"; exit 1; }
        sleep 0.1
    done
    [ -n "$window" ] || { echo "no K19 Varn window appeared"; exit 1; }

    sleep 1
    kill -0 "$pid" || { echo "the application ended after opening"; exit 1; }
    geometry=$(xwininfo -id "$window" | grep -E "Width|Height" | tr -s " " | cut -d" " -f3 | tr "\n" " ")
    echo "window $window: $geometry"
    read -r width height <<< "$geometry"
    # The editor (780 x 577) with the window title and option bars around it.
    [ "$width" -ge 780 ] && [ "$height" -ge 577 ] || { echo "window smaller than the editor"; exit 1; }

    # A user closes it; the application must end by itself.
    kill -TERM "$pid"
    for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then echo "the application did not quit"; kill -KILL "$pid"; exit 1; fi
    echo "Standalone opened its editor and quit"
' _ "$app"
