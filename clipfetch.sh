#!/bin/sh
# Set-up, build and run for a Debian 12 machine.
#   ./clipfetch.sh run     installs what is missing, builds, starts the program
#   ./clipfetch.sh test    installs what is missing, builds, runs every test,
#                          then again in a build with AddressSanitizer and
#                          UndefinedBehaviorSanitizer (build-asan/); fails
#                          when either run fails
#   ./clipfetch.sh bench   installs what is missing, builds, runs the benchmarks
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build="${CLIPFETCH_BUILD_DIR:-$here/build}"
sanitized="${CLIPFETCH_SANITIZE_BUILD_DIR:-$here/build-asan}"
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

# configure <build folder> [cmake options]: once; later builds configure
# again by themselves when a CMakeLists.txt changes.
configure() {
    dir="$1"; shift
    [ -f "$dir/CMakeCache.txt" ] && return 0
    cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

configure_and_build() {
    configure "$@"
    cmake --build "$1" -j "$(nproc)"
}

# For a start: nothing is shown when there is nothing to build, a progress
# line while something is built, and the build's log only when it fails.
build_quietly() {
    log="$build/build.log"
    mkdir -p "$build"
    if ! configure "$build" >"$log" 2>&1; then
        cat "$log" >&2; exit 1
    fi
    cmake --build "$build" -j "$(nproc)" >"$log" 2>&1 &
    pid=$!
    shown=""
    while kill -0 "$pid" 2>/dev/null; do
        step=$(grep -E '^\[ *[0-9]+%\] (Building|Linking)' "$log" | tail -n 1 | cut -d']' -f1 | tr -d '[ ')
        if [ -n "$step" ]; then
            if [ -t 2 ]; then
                printf '\rBuilding Clipfetch ... %s ' "$step" >&2
            elif [ -z "$shown" ]; then
                echo "Building Clipfetch ..." >&2
            fi
            shown=1
        fi
        sleep 0.2
    done
    if wait "$pid"; then rc=0; else rc=$?; fi
    [ -n "$shown" ] && [ -t 2 ] && echo >&2
    if [ "$rc" -ne 0 ]; then
        echo "The build failed:" >&2
        cat "$log" >&2
        exit "$rc"
    fi
}

install_missing
case "$cmd" in
    run)
        build_quietly
        exec "$build/clipfetch/clipfetch" "$@" ;;
    test)
        configure_and_build "$build"
        configure_and_build "$sanitized" -DCLIPFETCH_SANITIZE=ON
        failed=0
        echo "== Tests =="
        (cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@") || failed=1
        echo "== Tests, sanitized build =="
        (cd "$sanitized" && ctest --output-on-failure -j "$(nproc)" "$@") || failed=1
        exit "$failed" ;;
    bench)
        configure_and_build "$build"
        exec "$here/bench/run_all.sh" "$build" "$@" ;;
    *)
        echo "usage: $0 run|test|bench" >&2; exit 2 ;;
esac
