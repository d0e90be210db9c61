#!/usr/bin/env bash
# Runs a command on a private virtual display with a window manager, as on a
# user's desktop, and returns the command's exit status.
#
# Usage: with-display.sh [--screen WxHxD] [--no-window-manager] COMMAND [ARGS...]
#
# The server runs with -noreset: without it Xvfb resets whenever its last
# client disconnects, forgetting every atom, and a connection made during the
# reset fails. It picks a free display itself (-displayfd), so parallel runs
# never collide. A window manager (openbox) creates the atoms and work area a
# desktop has; --no-window-manager leaves the bare server, for a test that must
# see what happens without one.
set -euo pipefail

screen=1280x1024x24
window_manager=1
while [ $# -gt 0 ]; do
    case "$1" in
        --screen) screen=$2; shift 2 ;;
        --no-window-manager) window_manager=0; shift ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--screen WxHxD] [--no-window-manager] COMMAND [ARGS...]" >&2; exit 2; }

needed=(Xvfb xprop)
[ "$window_manager" = 1 ] && needed+=(openbox)
for tool in "${needed[@]}"; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (tools/deps.sh test installs it)" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb= wm=
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2> /dev/null && wait "$wm" 2> /dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null && wait "$xvfb" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Polls a condition for up to $1 seconds.
wait_for() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.05
    done
}

# The server writes the display number, then a newline, once it accepts connections.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb=$!
display_ready() {
    kill -0 "$xvfb" 2> /dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    [ "$(tail -c 1 "$work/display" 2> /dev/null | od -An -c | tr -d ' ')" = '\n' ]
}
wait_for 30 display_ready || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
unset WAYLAND_DISPLAY XAUTHORITY

if [ "$window_manager" = 1 ]; then
    # A private configuration keeps the user's own openbox settings out of the tests.
    mkdir -p "$work/config/openbox"
    cp /etc/xdg/openbox/rc.xml "$work/config/openbox/rc.xml" 2> /dev/null || true
    XDG_CONFIG_HOME="$work/config" openbox --sm-disable > "$work/openbox.log" 2>&1 &
    wm=$!
    # The window manager announces itself on the root window when it has taken over.
    wm_ready() {
        kill -0 "$wm" 2> /dev/null || { cat "$work/openbox.log" >&2; exit 1; }
        xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'
    }
    wait_for 30 wm_ready || { echo "openbox did not start" >&2; exit 1; }
fi

status=0
"$@" || status=$?
exit "$status"
