#!/usr/bin/env bash
# Renders the guide's pictures (docs/images/*.png) again with the snapshot
# tool, after a change of look. The whole window (editor.png, also at the
# top of README.md) shows a loud program played through the processor.
# Usage: docs/user-guide/render-pictures.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/../.."
snapshot="${1:-build}/tools/snapshot/k19varn-snapshot"
[ -x "$snapshot" ] || { echo "build k19varn-snapshot first: $snapshot" >&2; exit 1; }
images=docs/images

# A display for the framework's fonts and images; none is shown.
tests/support/with-display.sh --no-window-manager bash -euo pipefail -c '
    s=$1; out=$2
    "$s" editor "$out/editor.png"
    "$s" editor "$out/browser.png" --set browser=open
    "$s" drive-dial "$out/drive-dial.png" --scale 1.5 --set signal=-1.2 --set clip=2.4 --set drive=6.5
    "$s" flavor-selector "$out/flavor-selector.png" --scale 1.5 --set flavor=1
    "$s" trim-knob "$out/trim-knob.png" --scale 2 --set trim=3
    "$s" readout-panel "$out/readout-panel.png" --scale 1.5 --set valid=1 --set trim=2 \
        --set pk=1.8 --set depth=2.3 --set clip=1.1 --set tp=-0.4 --set tpmax=-0.2 \
        --set lufs=-9.6 --set lra=4.2 --set match=-3.1
    "$s" readout-panel "$out/readout-panel-51.png" --scale 1.5 --set valid=1 --set trim=1 --set bus=5.1 \
        --set pk=1.2 --set depth=2.1 --set clip=0.9 --set tp=-0.6 --set tpmax=-0.3 \
        --set lufs=-12.4 --set lra=6.8 --set match=1.4 --set matchon=1 --set lfe=-6.5 \
        --set balf=1.2 --set bals=0.4
' _ "$snapshot" "$images"
