#!/bin/bash
# Open until ready, as a user sees it: under a private Xvfb, the time from
# starting an editor with a file until a key, typed once the window's title
# names the file (and again until one counts), shows in that title (the
# modified mark '*'). Quillet and, when installed, FeatherPad (word wrap
# on through its config under a throw-away HOME) take turns in the same run.
# Installs nothing. Run by hand:
#   bench/open_ready.sh build-bench/quillet [runs] [file...]
# Without files it generates the inputs of the README's Performance table.
set -u
QUILLET=$(readlink -f "${1:?path to the quillet executable}")
RUNS=${2:-3}
shift $(( $# >= 2 ? 2 : 1 ))
for tool in Xvfb xdotool python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
PEER=$(command -v featherpad || true)
[ -n "$PEER" ] || echo "featherpad not installed: measuring Quillet alone" >&2

WORK=$(mktemp -d)
trap 'kill "$XVFB" 2>/dev/null; rm -rf "$WORK"' EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$WORK/display" 2>/dev/null &
XVFB=$!
while [ ! -s "$WORK/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$WORK/display")"

if [ $# -eq 0 ]; then
    python3 - "$WORK" <<'EOF'
import random, sys, json
d = sys.argv[1]
random.seed(1)
def lines(n):
    line = "The quick brown fox jumps over the lazy dog while the editor keeps every b\r\n"
    return (line * (n // len(line) + 1))[:n]
open(d + "/empty.txt", "w").close()
open(d + "/ten.txt", "w", newline="").write(lines(10_000_000))
open(d + "/fifty.txt", "w", newline="").write(lines(50_000_000))
open(d + "/dashes.txt", "w").write("-" * 200_000)
open(d + "/patterns.txt", "w").write(("a-b-1--" * 60_000)[:400_000])
open(d + "/alnum.txt", "w").write("".join(random.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(5_000_000)))
objs = [{"id": i, "name": "item-%d" % i, "tags": ["a-b", "c.d", "x-1"], "v": i * 1.5} for i in range(40_000)]
open(d + "/minified.json", "w").write(json.dumps(objs, separators=(",", ":"))[:2_000_000])
EOF
    set -- "$WORK"/empty.txt "$WORK"/ten.txt "$WORK"/fifty.txt "$WORK"/dashes.txt "$WORK"/patterns.txt \
        "$WORK"/alnum.txt "$WORK"/minified.json
fi

now() { date +%s%N; }

# Prints milliseconds until ready, or "timeout" after $LIMIT seconds.
LIMIT=${LIMIT:-120}
measure() { # program file
    local home="$WORK/home.$RANDOM"
    mkdir -p "$home/run" "$home/.config/featherpad" && chmod 700 "$home/run"
    # The peer's settings file: word wrap on.
    printf '[text]\nnoWrap=false\n' >"$home/.config/featherpad/fp.conf"
    local start; start=$(now)
    HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/.config" \
        "$1" "$2" >/dev/null 2>&1 &
    local pid=$! id="" result=timeout name
    name=$(basename "$2")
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
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -rf "$home"
    echo "$result"
}

stats() { # values... -> "min median"
    printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[1], v[int((NR+1)/2)]}'
}

printf '%-16s %10s %10s %10s %10s %7s\n' file "Q min" "Q median" "peer min" "peer med" ratio
for file in "$@"; do
    q=(); p=()
    for ((i = 0; i < RUNS; i++)); do
        q+=("$(measure "$QUILLET" "$file")")
        [ -n "$PEER" ] && p+=("$(measure "$PEER" "$file")")
    done
    read -r qmin qmed < <(stats "${q[@]}")
    if [ -n "$PEER" ]; then
        read -r pmin pmed < <(stats "${p[@]}")
        ratio=$(awk -v a="$qmed" -v b="$pmed" 'BEGIN { if (a+0 > 0 && b+0 > 0) printf "%.2f", a / b; else print "-" }')
    else
        pmin=-; pmed=-; ratio=-
    fi
    printf '%-16s %10s %10s %10s %10s %7s\n' "$(basename "$file")" "$qmin" "$qmed" "$pmin" "$pmed" "$ratio"
done
