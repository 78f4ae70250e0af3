#!/usr/bin/env bash
# What one GET of BM_HdlcGetRoundTrip costs: system calls (strace -f -c, and perf's syscall
# tracepoint, which barely slows the threads and so keeps their timing) and instructions
# (callgrind). The row runs at two fixed iteration counts and the difference is divided by
# the difference of iterations, so that the setup cancels.
#   bench/hdlc_syscalls.sh BUILD_DIR [N1 N2]      (x86-64, as root for perf)
# BUSY=1 keeps a busy loop running beside it; PIN=2,3 runs all on those processors (the busy
# loop on the first); IR=0 leaves out callgrind. Threads by order of creation: the client
# (the benchmark's own), the log's reader, the application, the link.
set -euo pipefail
bench=$(realpath "$1")/bench/bench_server
n1=${2:-200} n2=${3:-1200}
tmp=$(mktemp -d)
busy=
pin=()
if [ -n "${PIN:-}" ]; then pin=(taskset -c "$PIN"); fi
trap 'rm -rf "$tmp"; if [ -n "$busy" ]; then kill "$busy"; fi' EXIT
if [ "${BUSY:-0}" = 1 ]; then
  ${PIN:+taskset -c "${PIN%%,*}"} yes >/dev/null &
  busy=$!
fi
run() { ZV_HDLC_ITERATIONS=$1 "${pin[@]}" "${@:2}" "$bench" --benchmark_filter='^BM_HdlcGetRoundTrip/' >/dev/null 2>&1; }
for n in "$n1" "$n2"; do
  # Lines "SOURCE THREAD CALL COUNT"; thread 0 is every thread.
  run "$n" strace -f -c -o "$tmp/strace"
  awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { print "strace", 0, $NF, $4 }' "$tmp/strace" >"$tmp/$n"
  run "$n" perf record -q -o "$tmp/perf" -e raw_syscalls:sys_enter --
  perf script -i "$tmp/perf" -F tid,trace 2>/dev/null | awk '{ print "perf", $1, $3, 1 }' >>"$tmp/$n"
  if [ "${IR:-1}" != 0 ]; then
    run "$n" valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$tmp/cg"
    for f in "$tmp/cg"-*; do awk -v t="${f##*-}" '/^summary:/ { print "callgrind", t, "Ir", $2 }' "$f"; done >>"$tmp/$n"
    rm -f "$tmp/cg"*
  fi
done
python3 - "$tmp/$n1" "$tmp/$n2" "$n1" "$n2" <<'EOF'
import collections, sys
# x86-64 numbers of the calls that perf reports by number.
calls = {"0": "read", "1": "write", "7": "poll", "271": "ppoll", "202": "futex", "16": "ioctl"}
columns = ["read", "write", "poll", "ppoll", "futex", "ioctl", "other", "total"]
roles = ["client", "log", "application", "link"]
def load(path):
    counts = collections.Counter()
    threads = collections.defaultdict(set)
    for source, thread, call, n in (line.split() for line in open(path)):
        threads[source].add(int(thread))
        counts[source, thread, call] += int(n)
    # Threads by order of creation (ids and callgrind's numbers grow).
    role = {(s, t): roles[i] if i < len(roles) else f"thread {i}" for s in threads for i, t in enumerate(sorted(threads[s]))}
    table = collections.Counter()
    for (source, thread, call), n in counts.items():
        name = "Ir" if call == "Ir" else calls.get(call, call)
        for who in ({"all"} | ({role[source, int(thread)]} if source != "strace" else set())):
            table[source, who, name if name in columns + ["Ir"] else "other"] += n
            if name != "Ir": table[source, who, "total"] += n
    return table
a, b = load(sys.argv[1]), load(sys.argv[2])
gets = int(sys.argv[4]) - int(sys.argv[3])
per = {k: (b[k] - a[k]) / gets for k in set(a) | set(b)}
print(f"per GET ({gets} GETs: {sys.argv[4]} less {sys.argv[3]})")
print(f"{'':22}" + "".join(f"{c:>9}" for c in columns))
for source in ("strace", "perf"):
    for who in ["all"] + roles:
        if any((source, who, c) in per for c in columns):
            print(f"{source + ' ' + who:22}" + "".join(f"{per.get((source, who, c), 0):9.2f}" for c in columns))
for who in ["all"] + roles:
    if ("callgrind", who, "Ir") in per:
        print(f"{'Ir ' + who:22}{per['callgrind', who, 'Ir']:12.0f}")
EOF
