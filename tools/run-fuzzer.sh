#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer + AddressSanitizer) in their own build
# folder and runs each for a bounded time: the state fuzzer over
# setStateInformation, the audio-file fuzzer over the renderer's file reading.
#
#   tools/run-fuzzer.sh [seconds] [state|audio|all]      default 60 all
#
# Exits non-zero when a fuzzer finds a crash, a leak, a time-out or a broken
# invariant; the input that did it is written to build-fuzz/artifacts/.
set -euo pipefail

seconds="${1:-60}"
which="${2:-all}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
lock=/tmp/k19build.lock

case "$which" in
    state) targets=(k19varn_state_fuzzer) ;;
    audio) targets=(k19varn_audio_fuzzer) ;;
    all) targets=(k19varn_state_fuzzer k19varn_audio_fuzzer) ;;
    *) echo "usage: tools/run-fuzzer.sh [seconds] [state|audio|all]" >&2; exit 2 ;;
esac

# The build shares the machine with every other build: one at a time.
flock "$lock" bash -euo pipefail -c '
    root="$1"; build="$2"; shift 2
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" \
            -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
            -DK19VARN_FUZZ=ON -DK19VARN_BUILD_BENCHMARKS=OFF
    fi
    make -C "$build" "$@" -j2
' _ "$root" "$build" "${targets[@]}"

artifacts="$build/artifacts/"
mkdir -p "$artifacts"

# New inputs go to a working corpus; the checked-in seeds stay as they are.
run() { # fuzzer dictionary seeds work-corpus max-len
    mkdir -p "$4"
    "$build/tests/fuzz/$1" \
        -max_total_time="$seconds" \
        -max_len="$5" \
        -rss_limit_mb=2048 \
        -timeout=10 \
        -artifact_prefix="$artifacts" \
        -dict="$2" \
        "$4" "$3"
}

for target in "${targets[@]}"; do
    case "$target" in
        k19varn_state_fuzzer)
            run "$target" "$root/tests/fuzz/state.dict" "$root/tests/fuzz/corpus" "$build/corpus" 65536 ;;
        k19varn_audio_fuzzer)
            run "$target" "$root/tests/fuzz/audio.dict" "$root/tests/fuzz/audio-corpus" "$build/corpus-audio" 65536 ;;
    esac
done
