#!/usr/bin/env bash
# The room service on N worker threads: for each worker count and room count, a fresh
# sitefall-server --workers N on N cores and sitefall-loadgen on the others;
# one JSON line per run, prefixed with the worker count. The server takes the last N cores and the
# generator the others (other benchmarks pin their servers to core 0).
#   bench/service/workers.sh BUILD_DIR SECONDS "WORKERS..." "ROOMS..." [-- extra loadgen flags]
# Example: bench/service/workers.sh build/release 20 "1 2 4" "50 100 200"
# CONFIG=file passes a server config (bench/service/loadgen.conf by default); SERVER_CORES and
# LOADGEN_CORES override the cores; RT=1 runs both at real-time priority (chrt -f 20).
set -euo pipefail
BIN="${1:?build directory}/bin"
SECONDS_PER_RUN="${2:-20}"
WORKERS=(${3:-1 2 4})
ROOMS=(${4:-100})
shift $(( $# < 4 ? $# : 4 ))
[ "${1:-}" = "--" ] && shift
CORES=$(nproc)
PORT=${PORT:-6290}
METRICS=${METRICS:-9390}
CONFIG=${CONFIG:-$(dirname "$0")/loadgen.conf}
PRIO=()
[ -n "${RT:-}" ] && PRIO=(chrt -f 20)
for workers in "${WORKERS[@]}"; do
  for rooms in "${ROOMS[@]}"; do
    SRV="${SERVER_CORES:-$((CORES - workers))-$((CORES - 1))}"
    GEN="${LOADGEN_CORES:-0-$((CORES - workers - 1))}"
    THREADS=$(( CORES - workers - 1 < 1 ? 1 : CORES - workers - 1 ))
    "${PRIO[@]}" taskset -c "$SRV" "$BIN/sitefall-server" --config "$CONFIG" --port "$PORT" \
      --bind 127.0.0.1 --metrics-port "$METRICS" --log-level warning --workers "$workers" &
    SERVER=$!
    sleep 0.5
    printf '{"workers": %d, "run": ' "$workers"
    "${PRIO[@]}" taskset -c "$GEN" "$BIN/sitefall-loadgen" --server 127.0.0.1:"$PORT" --metrics 127.0.0.1:"$METRICS" \
      --rooms "$rooms" --players 14 --rate 20 --seconds "$SECONDS_PER_RUN" --threads "$THREADS" --json "$@" | tail -1 | tr -d '\n' || true
    printf '}\n'
    kill -TERM "$SERVER"
    wait "$SERVER" || true
    sleep 1
  done
done
