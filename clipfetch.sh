#!/bin/sh
# Set-up, build and run for a Debian 12 machine.
#   ./clipfetch.sh run     installs what is missing, builds, starts the program
#   ./clipfetch.sh test    installs what is missing, builds, runs every test
#   ./clipfetch.sh bench   installs what is missing, builds, runs the benchmarks
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build="${CLIPFETCH_BUILD_DIR:-$here/build}"
cmd="${1:-run}"
[ $# -gt 0 ] && shift

# The web views' media player runs on GStreamer: without its base plugins a
# page's <video> element never asks for its stream; the good plugins and
# libav let it take <source> elements typed video/webm and video/mp4.
packages="cmake g++ make pkg-config qtbase5-dev libqt5webkit5-dev qttools5-dev-tools \
libavformat-dev libavcodec-dev libavutil-dev ffmpeg xvfb xauth xdotool x11-utils openbox openssl curl dbus locales \
tango-icon-theme gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav"

install_missing() {
    missing=""
    for p in $packages; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update
        apt-get install -y --no-install-recommends $missing
    else
        echo "These packages are missing. Install them with:" >&2
        echo "  sudo apt-get install -y --no-install-recommends$missing" >&2
        exit 1
    fi
}

configure_and_build() {
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$(nproc)"
}

install_missing
configure_and_build
case "$cmd" in
    run)
        exec "$build/clipfetch/clipfetch" "$@" ;;
    test)
        cd "$build"
        exec ctest --output-on-failure -j "$(nproc)" "$@" ;;
    bench)
        exec "$here/bench/run_all.sh" "$build" "$@" ;;
    *)
        echo "usage: $0 run|test|bench" >&2; exit 2 ;;
esac
