#!/bin/sh
# Runs one test program with a HOME and XDG folders of its own, removed
# afterwards, so no test reads or writes the user's files and tests can run
# side by side. First argument: "offscreen", "xvfb" (a real X display) or
# "openbox:WxH[:scale]" (a real display of that size with a window manager).
set -u
display="$1"; shift
root=$(mktemp -d "${TMPDIR:-/tmp}/clipfetch-test.XXXXXX") || exit 1
chmod 700 "$root"
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/runtime" "$root/tmp"
chmod 700 "$root/runtime"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime"
export TMPDIR="$root/tmp"
export CLIPFETCH_TEST_ROOT="$root"
# Never talk to the session bus of whoever runs the tests.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$root/runtime/no-bus"
# Nor to the system bus: no test may reach the real power manager.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$root/runtime/no-system-bus"
if [ -n "${CLIPFETCH_SANITIZE:-}" ]; then
    # A sanitized build: the first fault, or a leak at exit, ends the suite
    # or the program it started with exit code 86. An allocation keeps
    # only the frame that made it, so a suppressed library is only ever
    # one that allocated for itself (more frames: malloc_context_size=30).
    supp="$(cd "$(dirname "$0")/.." && pwd)/sanitizer-suppressions/leaks.supp"
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:exitcode=86:malloc_context_size=2"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86"
    export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0:exitcode=86"
    # Mesa's GLX driver is unloaded before the leak check, so what it keeps
    # from its start-up is reported from an unknown module that no entry
    # can name: the sanitized run draws on the X display without GL.
    export QT_XCB_GL_INTEGRATION=none
fi
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
export no_proxy="*"
if [ "$display" = "xvfb" ]; then
    unset QT_QPA_PLATFORM
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    rc=$?
elif [ "${display%%:*}" = "openbox" ]; then
    # openbox:WxH or openbox:WxH:scale: a screen of that size under the
    # openbox window manager, at that scale factor.
    screen=${display#openbox:}
    size=${screen%%:*}
    scale=${screen#"$size"}
    scale=${scale#:}
    unset QT_QPA_PLATFORM
    [ -n "$scale" ] && export QT_SCALE_FACTOR="$scale"
    xvfb-run -a -s "-screen 0 ${size}x24" sh -c '
        openbox --sm-disable >/dev/null 2>&1 & wm=$!
        n=0
        until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || [ $n -ge 300 ]; do
            sleep 0.1; n=$((n + 1))
        done
        "$@"; rc=$?
        kill $wm
        exit $rc' sh "$@"
    rc=$?
else
    export QT_QPA_PLATFORM=offscreen
    "$@"
    rc=$?
fi
if [ -n "${CLIPFETCH_KEEP_TEST_ROOT:-}" ]; then
    echo "test root kept: $root" >&2
else
    rm -rf "$root"
fi
exit $rc
