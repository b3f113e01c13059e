#!/usr/bin/env bash
# Runs sitefall-loadgen against a fresh sitefall-server for each room count, server and generator
# pinned to different cores, and prints one JSON line per run.
#   bench/service/run.sh BUILD_DIR [SECONDS] [ROOMS...] [-- extra loadgen flags]
# Example: bench/service/run.sh build/release 20 1 10 100 250   (CONFIG=file passes a server config; bench/service/loadgen.conf by default)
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
for rooms in "${ROOMS[@]}"; do
  taskset -c 0 "$BIN/sitefall-server" ${CONFIG:+--config "$CONFIG"} --port "$PORT" --bind 127.0.0.1 \
    --metrics-port "$METRICS" --log-level warning &
  SERVER=$!
  sleep 0.5
  THREADS=$(( CORES - 2 < 1 ? 1 : CORES - 2 ))
  taskset -c 1-$((CORES - 1)) "$BIN/sitefall-loadgen" --server 127.0.0.1:"$PORT" --metrics 127.0.0.1:"$METRICS" \
    --rooms "$rooms" --players 14 --rate 20 --seconds "$SECONDS_PER_RUN" --threads "$THREADS" --json "$@" || true
  kill -TERM "$SERVER"
  wait "$SERVER" || true
  sleep 1
done
