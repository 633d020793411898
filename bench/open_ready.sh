#!/bin/bash
# Open until ready, as a user sees it: under a private Xvfb, the time from
# starting an editor with a file until a key, typed once the window's title
# names the file (and again until one counts), shows in that title as the
# modified mark '*'. Quillet and whichever of FeatherPad, KWrite and Mousepad
# are installed take turns within each run. Every start gets a throw-away
# HOME and XDG folders, no D-Bus session, and word wrap on through the
# editor's own settings file. Installs nothing. Run by hand:
#   bench/open_ready.sh build-bench/quillet [runs] [file...]
# Without files it generates the inputs of the README's Performance table,
# or those named in INPUTS (empty ten fifty twohundred dashes patterns alnum
# minified); LARGE=1 adds twohundred, 200 MB of the same lines (slow; KWrite
# and Quillet take seconds each, others much longer). EDITORS picks peers
# (default "featherpad kwrite mousepad"); LIMIT is the seconds one start may
# take (default 120). Each file gets a table: every editor's median (min),
# Quillet's median over the editor's, and for files of 1 MB or more the
# memory read one second after ready: VmRSS (held) and VmHWM (peak).
set -u
QUILLET=$(readlink -f "${1:?path to the quillet executable}")
RUNS=${2:-3}
shift $(( $# >= 2 ? 2 : 1 ))
for tool in Xvfb xdotool python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

declare -A LABEL=([quillet]=Quillet [featherpad]=FeatherPad [kwrite]=KWrite [mousepad]=Mousepad)
EDITOR_NAMES=(quillet)
for peer in ${EDITORS-featherpad kwrite mousepad}; do
    if command -v "$peer" >/dev/null; then
        EDITOR_NAMES+=("$peer")
    else
        echo "$peer not installed: left out" >&2
    fi
done

WORK=$(mktemp -d)
trap 'kill "$XVFB" 2>/dev/null; rm -rf "$WORK"' EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$WORK/display" 2>/dev/null &
XVFB=$!
while [ ! -s "$WORK/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$WORK/display")"
# No editor may reach a session bus, a session manager or the user's desktop.
unset DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID DBUS_SESSION_BUS_WINDOWID DBUS_STARTER_ADDRESS \
    DBUS_STARTER_BUS_TYPE SESSION_MANAGER

if [ $# -eq 0 ]; then
    INPUTS=${INPUTS:-empty ten fifty $([ "${LARGE:-0}" != 0 ] && echo twohundred) dashes patterns alnum minified}
    mapfile -t generated < <(python3 - "$WORK" $INPUTS <<'EOF'
import random, sys, json
d, names = sys.argv[1], sys.argv[2:]
random.seed(1)
line = "The quick brown fox jumps over the lazy dog while the editor keeps every b\r\n"
def lines(n):
    block = line * (1_000_000 // len(line) + 1)
    while n > 0:
        yield block[:min(n, len(block))]
        n -= min(n, len(block))
def alnum():
    yield "".join(random.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(5_000_000))
def minified():
    objs = [{"id": i, "name": "item-%d" % i, "tags": ["a-b", "c.d", "x-1"], "v": i * 1.5} for i in range(40_000)]
    yield json.dumps(objs, separators=(",", ":"))[:2_000_000]
inputs = {
    "empty": ("empty.txt", lambda: iter(())),
    "ten": ("ten.txt", lambda: lines(10_000_000)),
    "fifty": ("fifty.txt", lambda: lines(50_000_000)),
    "twohundred": ("twohundred.txt", lambda: lines(200_000_000)),
    "dashes": ("dashes.txt", lambda: iter(["-" * 200_000])),
    "patterns": ("patterns.txt", lambda: iter([("a-b-1--" * 60_000)[:400_000]])),
    "alnum": ("alnum.txt", alnum),
    "minified": ("minified.json", minified),
}
for name in names:
    file, parts = inputs[name]
    with open(d + "/" + file, "w", newline="") as f:
        for part in parts():
            f.write(part)
    print(d + "/" + file)
EOF
    )
    set -- "${generated[@]}"
fi

now() { date +%s%N; }

# Writes the editor's settings under a fresh home: word wrap on, all else
# as a new user finds it.
configure() { # editor home
    local config="$2/.config"
    case "$1" in
    featherpad)
        mkdir -p "$config/featherpad"
        printf '[text]\nnoWrap=false\n' >"$config/featherpad/fp.conf"
        ;;
    kwrite)
        printf '[KTextEditor View]\nDynamic Word Wrap=true\n' >"$config/kwriterc"
        ;;
    mousepad)
        # Its GSettings go to a plain keyfile: the dconf backend cannot
        # store anything without a session bus.
        mkdir -p "$config/glib-2.0/settings"
        printf '[org/xfce/mousepad/preferences/view]\nword-wrap=true\n' >"$config/glib-2.0/settings/keyfile"
        ;;
    esac
}

# Prints "milliseconds vmrss_kb vmhwm_kb" once ready ("timeout - -" after
# $LIMIT seconds; memory "-" for small files).
LIMIT=${LIMIT:-120}
measure() { # editor file
    local editor=$1 file=$2 home="$WORK/home.$RANDOM" program
    [ "$editor" = quillet ] && program=$QUILLET || program=$(command -v "$editor")
    mkdir -p "$home/run" "$home/.config" && chmod 700 "$home/run"
    configure "$editor" "$home"
    local start; start=$(now)
    HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/data" \
        XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" GSETTINGS_BACKEND=keyfile \
        "$program" "$file" >/dev/null 2>&1 &
    local pid=$! id="" result=timeout rss=- hwm=- name
    name=$(basename "$file")
    local deadline=$(( start + LIMIT * 1000000000 ))
    # The window must show the file (its name in the title) before the key.
    while [ "$(now)" -lt "$deadline" ]; do
        for candidate in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            if xdotool getwindowname "$candidate" 2>/dev/null | grep -qF "$name"; then
                id=$candidate
            fi
        done
        [ -n "$id" ] && break
        sleep 0.01
    done
    if [ -n "$id" ]; then
        xdotool windowfocus "$id" 2>/dev/null
        # A window may name the file while it still fills in its text and
        # takes no keys: the key is typed again every 50 ms until one counts.
        local typed=0
        while [ "$(now)" -lt "$deadline" ]; do
            if [ $(( $(now) - typed )) -ge 50000000 ]; then
                xdotool key --window "$id" x 2>/dev/null
                typed=$(now)
            fi
            if xdotool getwindowname "$id" 2>/dev/null | grep -F "$name" | grep -q '\*'; then
                result=$(( ($(now) - start) / 1000000 ))
                break
            fi
            sleep 0.01
        done
    fi
    if [ "$result" != timeout ] && [ "$(stat -c %s "$file")" -ge 1000000 ]; then
        sleep 1
        rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
        hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
    fi
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -rf "$home"
    echo "$result ${rss:--} ${hwm:--}"
}

# values... -> "min median"; a timeout counts as longer than any time.
stats() {
    printf '%s\n' "$@" | sed 's/^timeout$/999999999/; s/^-$/999999999/' | sort -n |
        awk '{v[NR]=$1} END {print v[1], v[int((NR+1)/2)]}' | sed 's/999999999/-/g'
}

mb() { # kB -> MB
    awk -v kb="$1" 'BEGIN { if (kb == "-") print "-"; else printf "%.0f", kb / 1024 }'
}

seconds() { # ms -> "4.52 s" / "731 ms"
    awk -v ms="$1" 'BEGIN { if (ms == "-") print "no answer"; else if (ms >= 1000) printf "%.2f s\n", ms / 1000; else printf "%d ms\n", ms }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); $RUNS runs; editors: ${EDITOR_NAMES[*]}"
# The first start on a new display is slower for whichever editor comes
# first: each editor starts once with an empty file, not counted.
: >"$WORK/warmup.txt"
for editor in "${EDITOR_NAMES[@]}"; do
    measure "$editor" "$WORK/warmup.txt" >/dev/null
done
for file in "$@"; do
    declare -A times=() rss=() hwm=()
    for ((i = 0; i < RUNS; i++)); do
        # Each run starts with the next editor, so none is always first.
        for ((k = 0; k < ${#EDITOR_NAMES[@]}; k++)); do
            editor=${EDITOR_NAMES[(i + k) % ${#EDITOR_NAMES[@]}]}
            read -r ms kb peak < <(measure "$editor" "$file")
            times[$editor]+="$ms "
            rss[$editor]+="$kb "
            hwm[$editor]+="$peak "
        done
    done
    printf '\n%s (%s bytes)\n' "$(basename "$file")" "$(stat -c %s "$file")"
    printf '%-11s %-22s %10s %14s %14s\n' editor "median (min)" "Quillet/it" "held MB (med)" "peak MB (med)"
    read -r qmin qmed < <(stats ${times[quillet]})
    for editor in "${EDITOR_NAMES[@]}"; do
        read -r tmin tmed < <(stats ${times[$editor]})
        ratio=$(awk -v a="$tmed" -v q="$qmed" 'BEGIN { if (a != "-" && q != "-" && a > 0) printf "%.2f", q / a; else print "-" }')
        read -r _ rmed < <(stats ${rss[$editor]})
        read -r _ hmed < <(stats ${hwm[$editor]})
        printf '%-11s %-22s %10s %14s %14s\n' "${LABEL[$editor]}" "$(seconds "$tmed") ($(seconds "$tmin"))" \
            "$ratio" "$(mb "$rmed")" "$(mb "$hmed")"
    done
    unset times rss hwm
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
