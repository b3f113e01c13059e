#!/usr/bin/env bash
# Runs sitefall-loadgen against a fresh sitefall-server for each room count, server and generator
# pinned to different cores, and prints one JSON line per run.
#   bench/service/run.sh BUILD_DIR [SECONDS] [ROOMS...] [-- extra loadgen flags]
# Example: bench/service/run.sh build/release 20 1 10 100 250   (CONFIG=file passes a server config; bench/service/loadgen.conf by default)
# SERVER_CORE (default 0) and LOADGEN_CORES (default the others) choose the cores; PERF=file records
# the server with perf for 8 s from the middle of each run (perf.data per room count: file.N); RT=1 runs
# server and generator at real-time priority (chrt -f 20), so that a busy machine does not preempt them.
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
for rooms in "${ROOMS[@]}"; do
  "${PRIO[@]}" taskset -c "$SERVER_CORE" "$BIN/sitefall-server" ${CONFIG:+--config "$CONFIG"} --port "$PORT" --bind 127.0.0.1 \
    --metrics-port "$METRICS" --log-level warning &
  SERVER=$!
  sleep 0.5
  THREADS=$(( CORES - 2 < 1 ? 1 : CORES - 2 ))
  if [ -n "${PERF:-}" ]; then
    ( sleep $(( SECONDS_PER_RUN / 2 + 5 )); perf record -F 1999 -g -p "$SERVER" -o "$PERF.$rooms" -- sleep 8 >/dev/null 2>&1;
      echo "perf: $PERF.$rooms" >&2 ) &
  fi
  "${PRIO[@]}" taskset -c "$LOADGEN_CORES" "$BIN/sitefall-loadgen" --server 127.0.0.1:"$PORT" --metrics 127.0.0.1:"$METRICS" \
    --rooms "$rooms" --players 14 --rate 20 --seconds "$SECONDS_PER_RUN" --threads "$THREADS" --json "$@" || true
  kill -TERM "$SERVER"
  wait "$SERVER" || true
  sleep 1
done
