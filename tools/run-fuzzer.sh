#!/usr/bin/env bash
# Builds the state fuzzer (clang, libFuzzer + AddressSanitizer) in its own
# build folder and runs it for a bounded time.
#
#   tools/run-fuzzer.sh [seconds]      default 60
#
# Exits non-zero when the fuzzer finds a crash, a leak, a time-out or a
# broken invariant; the input that did it is written to build-fuzz/artifacts/.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
lock=/tmp/k19build.lock
fuzzer="$build/tests/fuzz/k19varn_state_fuzzer"

# The build shares the machine with every other build: one at a time.
flock "$lock" bash -euo pipefail -c '
    root="$1"; build="$2"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" \
            -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
            -DK19VARN_FUZZ=ON -DK19VARN_BUILD_BENCHMARKS=OFF
    fi
    make -C "$build" k19varn_state_fuzzer -j2
' _ "$root" "$build"

# New inputs go to a working corpus; the checked-in seeds stay as they are.
work="$build/corpus"
artifacts="$build/artifacts/"
mkdir -p "$work" "$artifacts"

"$fuzzer" \
    -max_total_time="$seconds" \
    -max_len=65536 \
    -rss_limit_mb=2048 \
    -timeout=10 \
    -artifact_prefix="$artifacts" \
    -dict="$root/tests/fuzz/state.dict" \
    "$work" "$root/tests/fuzz/corpus"
