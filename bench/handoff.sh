#!/bin/bash
# A later start handing files to the running window, timed as a user's shell
# would see it: the whole process, from its start until it ends, beside
# /bin/true started the same way, in turns within each round. The running
# window is a first start under a private Xvfb with a throw-away HOME and
# XDG_RUNTIME_DIR, no session bus; the later starts share them.
# Installs nothing. Run by hand:
#   bench/handoff.sh build-bench/quillet [rounds] [other sender...]
# Other senders (programs taking the same file names) are timed in the same
# rounds, e.g. build-bench/bench/handoff_lean. Prints the median (min-max)
# of each and its ratio to /bin/true's median; then 8 starts at once.
set -u
QUILLET=$(readlink -f "${1:?path to the quillet executable}")
ROUNDS=${2:-41}
shift $(( $# >= 2 ? 2 : 1 ))
OTHERS=()
for other in "$@"; do OTHERS+=("$(readlink -f "$other")"); done
for tool in Xvfb xdotool python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

WORK=$(mktemp -d)
FIRST=
trap '[ -n "$FIRST" ] && kill "$FIRST" 2>/dev/null; kill "$XVFB" 2>/dev/null; rm -rf "$WORK"' EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$WORK/display" 2>/dev/null &
XVFB=$!
while [ ! -s "$WORK/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$WORK/display")"

unset DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID DBUS_SESSION_BUS_WINDOWID DBUS_STARTER_ADDRESS \
    DBUS_STARTER_BUS_TYPE SESSION_MANAGER QT_QPA_PLATFORM
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/home/.config" \
    XDG_DATA_HOME="$WORK/home/data" XDG_CACHE_HOME="$WORK/home/cache" XDG_STATE_HOME="$WORK/home/state"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
for f in a b c; do echo "$f" >"$WORK/$f.txt"; done

"$QUILLET" >/dev/null 2>&1 &
FIRST=$!
# Ready to take files: its window is shown (the socket listens even before).
for ((i = 0; i < 600; i++)); do
    xdotool search --onlyvisible --pid "$FIRST" >/dev/null 2>&1 && break
    sleep 0.05
done
cd "$WORK" || exit 1

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); $ROUNDS rounds"
python3 - "$ROUNDS" "$QUILLET" "${OTHERS[@]}" <<'EOF'
import os, statistics, sys, time
rounds, quillet, others = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
env = dict(os.environ)
def run(argv):
    t = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, env)
    _, status = os.waitpid(pid, 0)
    ms = (time.perf_counter_ns() - t) / 1e6
    if os.waitstatus_to_exitcode(status) != 0 and argv[0] != "/bin/true":
        sys.exit("%s exited with %d" % (argv[0], os.waitstatus_to_exitcode(status)))
    return ms
def burst(argv):
    t = time.perf_counter_ns()
    pids = [os.posix_spawn(argv[0], argv, env) for _ in range(8)]
    for pid in pids:
        os.waitpid(pid, 0)
    return (time.perf_counter_ns() - t) / 1e6
commands = [("/bin/true", ["/bin/true"]),
            ("quillet a.txt", [quillet, "a.txt"]),
            ("quillet a.txt b.txt c.txt", [quillet, "a.txt", "b.txt", "c.txt"])]
commands += [(os.path.basename(o) + " a.txt", [o, "a.txt"]) for o in others]
times = {name: [] for name, _ in commands}
for _ in range(3):  # warm-up, not counted
    for _, argv in commands:
        run(argv)
for _ in range(rounds):
    for name, argv in commands:
        times[name].append(run(argv))
base = statistics.median(times["/bin/true"])
print("%-34s %22s %9s" % ("later start", "median (min-max) ms", "x true"))
for name, _ in commands:
    v = times[name]
    print("%-34s %8.1f (%5.1f-%5.1f) %9.1f" % (name, statistics.median(v), min(v), max(v), statistics.median(v) / base))
bursts = {"/bin/true": [], "quillet a.txt": []}
for _ in range(max(5, rounds // 4)):
    bursts["/bin/true"].append(burst(["/bin/true"]))
    bursts["quillet a.txt"].append(burst([quillet, "a.txt"]))
base = statistics.median(bursts["/bin/true"])
print("8 at once, until all end:")
for name, v in bursts.items():
    print("%-34s %8.1f (%5.1f-%5.1f) %9.1f" % (name, statistics.median(v), min(v), max(v), statistics.median(v) / base))
EOF
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
