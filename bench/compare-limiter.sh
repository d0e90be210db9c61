#!/usr/bin/env bash
# CPU time of the offline renderer against Debian's x42 digital peak limiter
# (true-peak detection on) hosted by lv2file, on the same 60 s loud stereo
# 48 kHz program. Runs both several times, alternating, and prints the median
# user+sys CPU time of each and their ratio.
#
# Usage: bench/compare-limiter.sh [RUNS=5] [SECONDS=60]
# Needs the renderer and the WAV writer built in build/ (or $K19VARN_BUILD_DIR):
#   make -C build k19varn-render k19varn-write-demo
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
seconds=${2:-60}
build=${K19VARN_BUILD_DIR:-build}
render="$build/tools/render/k19varn-render"
writer="$build/bench/k19varn-write-demo"
dpl="http://gareus.org/oss/lv2/dpl#stereo"

packages=(lv2file x42-plugins lilv-utils)
missing=()
for p in "${packages[@]}"; do
    [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) == "install ok installed" ]] || missing+=("$p")
done
if (( ${#missing[@]} )); then
    if [[ $(id -u) == 0 ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
    else
        echo "install first: sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
fi

for tool in "$render" "$writer"; do
    [[ -x $tool ]] || { echo "missing $tool: make -C $build k19varn-render k19varn-write-demo" >&2; exit 1; }
done

if ! grep -q "Symbol: *truepeak" <<<"$(lv2info "$dpl" 2>/dev/null)"; then
    echo "x42-dpl ($dpl) or its truepeak control not found; lv2ls lists:" >&2
    lv2ls | grep -i x42 >&2 || true
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
input="$work/program.wav"
"$writer" "$input" "$seconds" 48000 2

# user+sys CPU seconds of one command (children included), its output discarded.
cpu_seconds() {
    local TIMEFORMAT='%U %S'
    { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f\n", $1 + $2 }'
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ours=()
theirs=()
for ((i = 1; i <= runs; ++i)); do
    ours+=("$(cpu_seconds "$render" "$input" "$work/varn.wav" --drive 9 --float)")
    theirs+=("$(cpu_seconds lv2file -i "$input" -o "$work/dpl.wav" -p truepeak:1 --ignore-clipping "$dpl")")
    echo "run $i: k19varn-render ${ours[-1]} s, lv2file x42-dpl ${theirs[-1]} s"
done

ourMedian=$(printf '%s\n' "${ours[@]}" | median)
theirMedian=$(printf '%s\n' "${theirs[@]}" | median)
echo "program: ${seconds} s stereo 48 kHz, $runs runs each, alternating"
echo "k19varn-render (8x oversampled clipper, drive 9 dB): median CPU ${ourMedian} s ($(awk -v s="$seconds" -v c="$ourMedian" 'BEGIN { printf "%.0f", s / c }')x real time)"
echo "lv2file + x42-dpl (true peak on):                 median CPU ${theirMedian} s ($(awk -v s="$seconds" -v c="$theirMedian" 'BEGIN { printf "%.0f", s / c }')x real time)"
echo "ratio (ours / theirs): $(awk -v a="$ourMedian" -v b="$theirMedian" 'BEGIN { printf "%.2f", a / b }')"

# lv2file cannot host the plug-in's own LV2 build: it offers neither the
# options nor the bounded-block-length features JUCE's LV2 wrapper requires.
bundles="$(realpath -m "$build/source/K19Varn_artefacts/Release/LV2")"
if [[ -d $bundles ]]; then
    uri=$(LV2_PATH="$bundles" lv2ls 2>/dev/null | head -n 1)
    if [[ -n $uri ]]; then
        if LV2_PATH="$bundles" lv2file -i "$input" -o "$work/lv2.wav" "$uri" >"$work/lv2.log" 2>&1; then
            echo "lv2file hosted our LV2 ($uri) as well"
        else
            echo "lv2file cannot host our LV2 ($uri): $(grep -v '^Note:' "$work/lv2.log" | tr '\n' ' ')"
        fi
    fi
fi
