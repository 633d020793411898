# Shared by the packaging tests: a throw-away home, an Xvfb of their own and
# waiting for conditions. Source it; it sets "work" to a temporary folder that
# is removed at the end, together with every process started through it.

set -euo pipefail

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is needed; ./test.sh installs it"
    done
}

# The real user's folders are never touched.
use_private_home() {
    export HOME=$work/home
    export XDG_DATA_HOME=$HOME/.local/share
    export XDG_CONFIG_HOME=$HOME/.config
    export XDG_CACHE_HOME=$HOME/.cache
    export XDG_RUNTIME_DIR=$work/run
    unset XDG_DATA_DIRS XDG_CONFIG_DIRS DBUS_SESSION_BUS_ADDRESS
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    export LC_ALL=C.UTF-8
}

# Waits up to a minute for a command to succeed.
wait_for() {
    local tries=600
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

start_xvfb() {
    need Xvfb xdotool
    local fifo=$work/displayfd
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    pids+=($!)
    disown
    local number
    read -r -t 60 number <"$fifo" || fail "Xvfb did not start"
    export DISPLAY=:$number
    export QT_QPA_PLATFORM=xcb
}

# The title of the one visible Quillet window, if there is exactly one.
window_title() {
    local ids
    ids=$(xdotool search --onlyvisible --name 'Quillet$' 2>/dev/null) || return 1
    [ "$(printf '%s\n' "$ids" | wc -l)" -eq 1 ] || return 1
    xdotool getwindowname "$ids"
}

title_is() {
    [ "$(window_title 2>/dev/null)" = "$1" ]
}

# Ends the editor the way a desktop session does (SIGTERM), so it writes its
# session, and waits for it to go.
end_editor() {
    local pid
    pid=$(xdotool getwindowpid "$(xdotool search --onlyvisible --name 'Quillet$')")
    kill -TERM "$pid"
    wait_for eval "! kill -0 $pid 2>/dev/null" || fail "the editor did not end on SIGTERM"
}
