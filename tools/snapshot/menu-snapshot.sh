#!/usr/bin/env bash
# Pictures of the main menu as a user sees it: the Standalone application on
# a virtual display, the menu button clicked, "Manuals" and "EN" opened from
# the keyboard. Pop-up menus are windows of their own, so the picture is
# taken of the whole screen and cut to the application's window.
# Usage: tools/snapshot/menu-snapshot.sh <Standalone executable> <out.png>
# Needs Xvfb, openbox, xdotool and ImageMagick's import.
set -euo pipefail
app=$1 out=$(realpath -m "$2")
export HOME=$(mktemp -d) XDG_DATA_HOME= XDG_CONFIG_HOME=
trap 'rm -rf "$HOME"' EXIT

"$(dirname "$0")/../../tests/support/with-display.sh" --screen 1400x1000x24 bash -euo pipefail -c '
    app=$1 out=$2
    "$app" > /dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
        window=$(xdotool search --name "^K19 Varn$" 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The menu button: 667, 24 on the 700-unit canvas of a 780-wide editor,
    # below the window title and the input-muted notice.
    xdotool mousemove --window "$window" $((667 * 780 / 700 + 4)) $((62 + 24 * 780 / 700)) click 1
    sleep 0.5
    for key in Down Down Right Down Right; do xdotool key "$key"; sleep 0.3; done
    sleep 0.5
    import -window root -crop $((WIDTH + 260))x$((HEIGHT))+$X+$Y +repage "$out"
    kill "$pid"
' _ "$app" "$out"
echo "wrote $out"
