#!/usr/bin/env bash
# The memory one instance of the plug-in costs in Ardour 7 (headless, Dummy engine), as the difference
# between sessions of 64 and of 1 instance(s) on stereo tracks, per instance: the same measure for the
# LV2 (by URI) and the VST3 (found by Ardour's scanner).
# Usage: tools/ardour/instance-memory.sh BUILD_DIR [LV2|VST3 ...]     (default: both)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd); shift
formats=("${@:-LV2}"); [[ $# -gt 0 ]] || formats=(LV2 VST3)
art="$build/source/K19Varn_artefacts/Release"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lv2" "$work/vst3" "$work/home"
cp -r "$art/LV2/K19 Varn.lv2" "$work/lv2/"; cp -r "$art/VST3/K19 Varn.vst3" "$work/vst3/"
export HOME="$work/home" LV2_PATH="$work/lv2:/usr/lib/lv2" VST3_PATH="$work/vst3"
cd "$work"
# As compare.sh does: one session run discovers the VST3, the scanner caches it.
ardour7-lua "$here/instance-memory.lua" "$work/s_scan" none LV2 0 >scan.log 2>&1 || true
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$work/vst3/K19 Varn.vst3" >>scan.log 2>&1
uid=$(grep -rhoE 'uid="[0-9A-F]{32}"' "$HOME/.cache/ardour7/vst" 2>/dev/null | head -n 1 | cut -d'"' -f2)
for fmt in "${formats[@]}"; do
    id=https://corvane.audio/plugins/k19varn; [[ $fmt == VST3 ]] && id=$uid
    declare -A grown
    for n in 1 64; do
        line=$(ardour7-lua "$here/instance-memory.lua" "$work/s_${fmt}_$n" "$id" "$fmt" "$n" 2>/dev/null | grep '^instances=')
        before=$(sed -E 's/.*rss_before_kib=([0-9]+).*/\1/' <<<"$line"); after=$(sed -E 's/.*rss_after_kib=([0-9]+).*/\1/' <<<"$line")
        grown[$n]=$((after - before))
        echo "$fmt: $line"
    done
    awk -v a="${grown[1]}" -v b="${grown[64]}" -v f="$fmt" 'BEGIN { printf "%s: %.2f MiB per instance ((64 - 1 instances) / 63)\n", f, (b - a) / 63 / 1024 }'
done
