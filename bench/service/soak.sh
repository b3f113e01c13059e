#!/usr/bin/env bash
# A bounded soak of one 14-player room over real UDP through bench/service/udp_fault_proxy, for
# each network condition of the in-process soak test; one loadgen JSON line per condition. A
# condition holds when "ok" is true (everyone joined, nobody disconnected) and
# "reliable_delivery_ratio" is 1.
#   bench/service/soak.sh BUILD_DIR [SECONDS_PER_CONDITION]     (default 60)
set -euo pipefail
BUILD="${1:?build directory}"
SECS="${2:-60}"
BIN="$BUILD/bin"
PROXY="$(find "$BUILD" -name udp_fault_proxy -type f | head -1)"
CONFIG="$(dirname "$0")/loadgen.conf"
PORT=${PORT:-6290}; FRONT=${FRONT:-6291}; METRICS=${METRICS:-9291}
# name: loss delay jitter duplicates
CONDITIONS=(
  "clean:0:0:0:0"
  "loss5-50ms:0.05:0.05:0.01:0"
  "loss20-100ms:0.2:0.1:0.04:0"
  "dup10-50ms:0:0.05:0.03:0.1"
  "extreme-250+-250ms-loss50:0.5:0:0.5:0.1"
)
for c in "${CONDITIONS[@]}"; do
  IFS=: read -r name loss delay jitter dup <<<"$c"
  # LOGDIR=dir keeps each run's server log (joins, leaves, time-outs) there.
  if [ -n "${LOGDIR:-}" ]; then
    "$BIN/sitefall-server" --config "$CONFIG" --port "$PORT" --bind 127.0.0.1 --metrics-port "$METRICS" \
      --log-level info 2>"$LOGDIR/server-$name.log" &
  else
    "$BIN/sitefall-server" --config "$CONFIG" --port "$PORT" --bind 127.0.0.1 --metrics-port "$METRICS" --log-level warning &
  fi
  SERVER=$!
  "$PROXY" "$FRONT" "$PORT" $((SECS + 45)) --loss "$loss" --delay "$delay" --jitter "$jitter" --dup "$dup" --seed 7 &
  PROXYPID=$!
  sleep 0.5
  printf '%s ' "$name"
  "$BIN/sitefall-loadgen" --server 127.0.0.1:"$FRONT" --metrics 127.0.0.1:"$METRICS" --rooms 1 --players 14 \
    --rate 20 --seconds "$SECS" --drain 10 --json || true
  kill -TERM "$SERVER" "$PROXYPID" 2>/dev/null || true
  wait "$SERVER" "$PROXYPID" 2>/dev/null || true
  sleep 1
done
