#!/usr/bin/env bash
# Installs the Debian packages a build needs, when missing.
# Usage: tools/deps.sh build|test
# As root it runs apt-get; otherwise it prints the apt-get line and fails.
set -euo pipefail

# libsndfile1-dev: the renderer's audio files. libjack-jackd2-dev: the
# stand-alone application's JACK support (headers only; JACK itself is loaded
# at run time). libfontconfig-dev: the system fonts for names users type.
packages=(build-essential cmake ccache pkg-config juce-modules-source lv2-dev libsndfile1-dev libjack-jackd2-dev libfontconfig-dev)
if [ "${1:-build}" = test ]; then
    packages+=(libgtest-dev libbenchmark-dev libebur128-dev xvfb xauth lilv-utils clang clang-format ardour sox)
    # The LV2 tests host the plug-ins through lilv; sord_validate checks the bundle.
    packages+=(liblilv-dev libsndfile1-dev libxtst-dev sordi)
    # The user guide PDFs, and the tools the install test checks them and the
    # desktop entry with. python3-munkres answers fonttools' "scipy or munkres"
    # with the small one (scipy would add some 230 MB).
    packages+=(weasyprint python3-markdown python3-munkres desktop-file-utils poppler-utils)
    # GUI tests run on a virtual display with a window manager; the Standalone
    # checks find its window there and its ports on a JACK server.
    packages+=(x11-utils xdotool openbox jackd2)
    # Names in other scripts are drawn from the system's fonts: Latin,
    # Cyrillic and symbols from DejaVu, Japanese from Droid Sans Fallback.
    packages+=(fonts-dejavu-core fonts-droid-fallback)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
