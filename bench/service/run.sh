#!/usr/bin/env bash
# Runs sitefall-loadgen against a fresh sitefall-server for each room count, server and generator
# pinned to different cores, and prints one JSON line per run.
#   bench/service/run.sh BUILD_DIR [SECONDS] [ROOMS...] [-- extra loadgen flags]
# Example: bench/service/run.sh build/release 20 1 10 100 250   (CONFIG=file passes a server config; bench/service/loadgen.conf by default)
# SERVER_CORE (default 0) and LOADGEN_CORES (default the others) choose the cores; PERF=file records
# the server with perf for 8 s from the middle of each run (perf.data per room count: file.N; with
# PERF_CORE=1 the whole server core instead of the server process); RT=1 runs server and generator
# at real-time priority (chrt -f 20), so that a busy machine does not preempt them.
# NETNS=1 runs the generator in its own network namespace behind a veth pair (bench/service/netns.sh:
# what a real network card leaves the server's core) instead of over loopback. Before each JSON line
# a line "# 6 s mid-run: ..." gives the CPU share of the server, of the kernel's receive threads
# pinned beside it (NETNS=1), and how busy the server's core was with anything.
set -euo pipefail
BIN="${1:?build directory}/bin"
shift
SECONDS_PER_RUN="${1:-20}"
[ $# -gt 0 ] && shift
ROOMS=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do ROOMS+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
[ ${#ROOMS[@]} -eq 0 ] && ROOMS=(1 10 100)
CORES=$(nproc)
PORT=${PORT:-6190}
CONFIG=${CONFIG:-$(dirname "$0")/loadgen.conf}
METRICS=${METRICS:-9290}
SERVER_CORE=${SERVER_CORE:-0}
LOADGEN_CORES=${LOADGEN_CORES:-$([ "$SERVER_CORE" = 0 ] && echo "1-$((CORES - 1))" || echo "0-$((SERVER_CORE - 1)),$((SERVER_CORE + 1))-$((CORES - 1))")}
PRIO=()
[ -n "${RT:-}" ] && PRIO=(chrt -f 20)
HOST=127.0.0.1
IN_NS=()
if [ -n "${NETNS:-}" ]; then
  # With BUSY_POLL=US the server busy-polls its receive queue (busy_poll = US), and the queue's
  # interrupt stand-in (its NAPI thread) only fires when the server has not read for 1 ms.
  SERVER_RX_NS=$([ -n "${BUSY_POLL:-}" ] && echo 1000000 || echo 0) "$(dirname "$0")/netns.sh" up "$SERVER_CORE" "$LOADGEN_CORES"
  HOST=10.77.0.1
  IN_NS=(ip netns exec "${NS:-sfbench}")
  trap 'rm -f "/tmp/sitefall-run-$$.conf"' EXIT
  { cat "$CONFIG"; printf 'metrics_bind = %s\n' "$HOST"; [ -n "${BUSY_POLL:-}" ] && printf 'busy_poll = %s\n' "$BUSY_POLL"; true; } \
    >"/tmp/sitefall-run-$$.conf"
  CONFIG=/tmp/sitefall-run-$$.conf
fi
# busy_jiffies CORE: the core's non-idle time so far, in clock ticks; task_jiffies PID: a process's
# CPU time; napi_jiffies: the server side's NAPI threads' (0 without NETNS).
busy_jiffies() { awk -v c="cpu$1" '$1 == c { print $2 + $3 + $4 + $7 + $8 + $9 }' /proc/stat; }
task_jiffies() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# packets: "sent received" datagrams of the server's side of the veth pair so far (0 0 without NETNS).
packets() {
  if [ -n "${NETNS:-}" ]; then echo "$(cat /sys/class/net/sfb0/statistics/tx_packets) $(cat /sys/class/net/sfb0/statistics/rx_packets)"; else echo "0 0"; fi
}
napi_jiffies() {
  local t=0 pid
  for pid in $(ps -eo pid=,comm= | awk '$2 ~ /^napi\/sfb0-/ {print $1}'); do t=$((t + $(task_jiffies "$pid"))); done
  echo "$t"
}
for rooms in "${ROOMS[@]}"; do
  "${PRIO[@]}" taskset -c "$SERVER_CORE" "$BIN/sitefall-server" ${CONFIG:+--config "$CONFIG"} --port "$PORT" --bind "$HOST" \
    --metrics-port "$METRICS" --log-level warning &
  SERVER=$!
  sleep 0.5
  THREADS=$(( CORES - 2 < 1 ? 1 : CORES - 2 ))
  if [ -n "${PERF:-}" ]; then
    ( sleep $(( SECONDS_PER_RUN / 2 + 5 )); perf record -F 1999 -g $([ -n "${PERF_CORE:-}" ] && echo "-C $SERVER_CORE" || echo "-p $SERVER") -o "$PERF.$rooms" -- sleep 8 >/dev/null 2>&1;
      echo "perf: $PERF.$rooms" >&2 ) &
  fi
  ( sleep $(( SECONDS_PER_RUN / 2 + 3 )); b0=$(busy_jiffies "$SERVER_CORE"); n0=$(napi_jiffies); s0=$(task_jiffies "$SERVER")
    p0=$(packets); sleep 6; b1=$(busy_jiffies "$SERVER_CORE"); n1=$(napi_jiffies); s1=$(task_jiffies "$SERVER"); p1=$(packets)
    awk -v b="$((b1 - b0))" -v n="$((n1 - n0))" -v s="$((s1 - s0))" -v hz="$(getconf CLK_TCK)" -v c="$SERVER_CORE" \
      -v p0="$p0" -v p1="$p1" -v l="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN { split(p0, a); split(p1, z)
        printf "# 6 s mid-run: server %.3f, its receive threads %.3f, core %s busy %.3f (anyone), datagrams/s out %d in %d, load %s\n",
        s / hz / 6, n / hz / 6, c, b / hz / 6, (z[1] - a[1]) / 6, (z[2] - a[2]) / 6, l }' ) &
  "${IN_NS[@]}" "${PRIO[@]}" taskset -c "$LOADGEN_CORES" "$BIN/sitefall-loadgen" --server "$HOST:$PORT" --metrics "$HOST:$METRICS" \
    --rooms "$rooms" --players 14 --rate 20 --seconds "$SECONDS_PER_RUN" --threads "$THREADS" --json "$@" || true
  wait $! 2>/dev/null || true
  kill -TERM "$SERVER"
  wait "$SERVER" || true
  sleep 1
done
