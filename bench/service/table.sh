#!/usr/bin/env bash
# The room service's three scale cases in one markdown table, unsynchronised (staggered) clients,
# 14 players per room at 20 Hz:
#   one core   sitefall-server --workers 1 on the last core, for each of ONE_ROOMS
#   many cores sitefall-server --workers MANY_WORKERS on the last MANY_WORKERS cores, each of MANY_ROOMS
#   two nodes  two sitefall-server --workers NODE_WORKERS --redis on one redis-server this script
#              starts on a free loopback port (and stops), the clients entering at both nodes in turn
#              (sitefall-loadgen --nodes), each of NODE_ROOMS; one row per node under the total
# The load generator runs on the other cores with one thread per core less one. A row "holds" when
# every client joined, stream delivery >= 99.9 %, reliable delivery 100 % and relay p99 < 5 ms.
#   bench/service/table.sh BUILD_DIR [SECONDS]
# Example: ONE_ROOMS="30 40 50" MANY_ROOMS="240 280 320" bench/service/table.sh build/release 20
# RT=0 runs without real-time priority (default: servers and generator at chrt -f 20);
# RAW=file keeps every run's JSON line.
set -euo pipefail
BIN="${1:?build directory}/bin"
SECONDS_PER_RUN="${2:-20}"
ONE_ROOMS=(${ONE_ROOMS:-30 40 50})
MANY_WORKERS=${MANY_WORKERS:-8}
MANY_ROOMS=(${MANY_ROOMS:-240 280 320})
NODE_WORKERS=${NODE_WORKERS:-4}
NODE_ROOMS=(${NODE_ROOMS:-240})
CORES=$(nproc)
PORT=${PORT:-6700}
METRICS=${METRICS:-9700}
CONFIG=${CONFIG:-$(dirname "$0")/loadgen.conf}
PRIO=()
[ "${RT:-1}" != 0 ] && PRIO=(chrt -f 20)
WORK=$(mktemp -d)
RAW=${RAW:-$WORK/runs.jsonl}
REDIS=
cleanup() {
  [ -n "$REDIS" ] && kill -TERM "$REDIS" 2>/dev/null && wait "$REDIS" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
: >"$RAW"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# run CASE ROOMS GEN_CORES THREADS LOADGEN_FLAGS... : one generator run, its JSON line tagged with the case.
run() {
  local case=$1 rooms=$2 gen=$3 threads=$4
  shift 4
  local line
  line=$("${PRIO[@]}" taskset -c "$gen" "$BIN/sitefall-loadgen" --rooms "$rooms" --players 14 --rate 20 \
    --seconds "$SECONDS_PER_RUN" --threads "$threads" --json "$@" | tail -1) || true
  [ -n "$line" ] || line='{"ok": false}'
  echo "{\"case\": \"$case\", \"load\": \"$(cut -d' ' -f1-3 /proc/loadavg)\", \"run\": $line}" >>"$RAW"
}

# server CORES PORT METRICS WORKERS EXTRA... : starts one sitefall-server, prints its pid.
server() {
  local cores=$1 port=$2 metrics=$3 workers=$4
  shift 4
  "${PRIO[@]}" taskset -c "$cores" "$BIN/sitefall-server" --config "$CONFIG" --port "$port" --bind 127.0.0.1 \
    --metrics-port "$metrics" --log-level warning --workers "$workers" "$@" >/dev/null &
  echo $!
}
# The servers were started in command substitutions, so they are not this shell's children to wait for.
stop() {
  kill -TERM "$@" 2>/dev/null || true
  for p in "$@"; do for _ in $(seq 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done; done
  sleep 1
}

# One server: ONE worker, then MANY_WORKERS.
for spec in "one core:1:${ONE_ROOMS[*]}" "many cores:$MANY_WORKERS:${MANY_ROOMS[*]}"; do
  IFS=: read -r case workers rooms <<<"$spec"
  for r in $rooms; do
    pid=$(server "$((CORES - workers))-$((CORES - 1))" "$PORT" "$METRICS" "$workers")
    sleep 0.5
    gen_cores=$((CORES - workers))
    run "$case, $workers worker$([ "$workers" = 1 ] || echo s)" "$r" "0-$((gen_cores - 1))" \
      "$((gen_cores - 1 < 1 ? 1 : gen_cores - 1))" --server 127.0.0.1:"$PORT" --metrics 127.0.0.1:"$METRICS"
    stop "$pid"
  done
done

# Two nodes on one Redis.
RPORT=$(free_port)
redis-server --port "$RPORT" --bind 127.0.0.1 --save "" --appendonly no --daemonize no >"$WORK/redis.log" 2>&1 &
REDIS=$!
for _ in $(seq 50); do redis-cli -p "$RPORT" ping >/dev/null 2>&1 && break; sleep 0.1; done
{ cat "$CONFIG"; echo "cluster_secret = bench-table-secret-0123456789"; echo "public_host = 127.0.0.1"; } >"$WORK/node.conf"
PORT_B=$((PORT + 100))
for r in "${NODE_ROOMS[@]}"; do
  a=$(CONFIG="$WORK/node.conf" server "$((CORES - NODE_WORKERS))-$((CORES - 1))" "$PORT" "$METRICS" "$NODE_WORKERS" \
    --redis 127.0.0.1:"$RPORT" --node-id a)
  b=$(CONFIG="$WORK/node.conf" server "$((CORES - 2 * NODE_WORKERS))-$((CORES - NODE_WORKERS - 1))" "$PORT_B" \
    "$((METRICS + 1))" "$NODE_WORKERS" --redis 127.0.0.1:"$RPORT" --node-id b)
  sleep 2.5  # both records in the directory (published every second)
  gen_cores=$((CORES - 2 * NODE_WORKERS))
  run "two nodes, $NODE_WORKERS workers each" "$r" "0-$((gen_cores - 1))" "$((gen_cores - 1 < 1 ? 1 : gen_cores - 1))" \
    --nodes 127.0.0.1:"$PORT",127.0.0.1:"$PORT_B" --metrics 127.0.0.1:"$METRICS",127.0.0.1:"$((METRICS + 1))"
  stop "$a" "$b"
done

# The table.
jq -r -s '
  def pct: if . == null then "–" else (. * 100 | . * 100 | round / 100 | tostring) + " %" end;
  def ms: if . == null then "–" else (. * 100 | round / 100 | tostring) end;
  def cpu: if . == null then "–" else (. * 100 | round / 100 | tostring) end;
  def holds: if (.ok == true and .delivery_ratio >= 0.999 and .reliable_delivery_ratio == 1 and .latency_ms.p99 < 5)
             then "yes" else "no" end;
  "| case | rooms | clients | stream delivery | reliable delivery | relay p50 (ms) | relay p99 (ms) | server CPU s/s | holds | load average |",
  "|---|---|---|---|---|---|---|---|---|---|",
  (.[] | . as $r | .run as $x |
    "| \($r.case) | \($x.rooms // "–") | \($x.joined // 0)/\($x.clients // "–") | \($x.delivery_ratio | pct) | \($x.reliable_delivery_ratio | pct) | \($x.latency_ms.p50 | ms) | \($x.latency_ms.p99 | ms) | \($x.server_cpu_fraction | cpu) | \($x | holds) | \($r.load) |",
    (if ($r.case | startswith("two nodes")) then
       ($x.nodes // [])[] |
       "| — node \(.node) (\(.servers | length) servers) | \(.rooms) | \(.joined)/\(.clients) | \(.delivery_ratio | pct) | \(.reliable_delivery_ratio | pct) | \(.latency_ms.p50 | ms) | \(.latency_ms.p99 | ms) | \(.server_cpu_fraction | cpu) | | |"
     else empty end))
' "$RAW"
