#!/usr/bin/env bash
# Honest rooms (sitefall-loadgen, from 127.0.0.1) beside each attack (service_attack, from
# 127.0.0.2), one fresh server per run: a baseline line, then one line per attack with the
# loadgen's figures and the attacker's. Bounded: about (SECONDS + 5) s per line.
#   bench/service/abuse.sh BUILD_DIR [SECONDS] [MODES...]
set -euo pipefail
BUILD="${1:?build directory}"
SECS="${2:-15}"
shift 2 || true
MODES=("$@")
[ ${#MODES[@]} -eq 0 ] && MODES=(connections flood stall churn versions lobby)
BIN="$BUILD/bin"
ATTACK="$(find "$BUILD" -name service_attack -type f | head -1)"
CONFIG="$(dirname "$0")/abuse.conf"
PORT=${PORT:-6295}; METRICS=${METRICS:-9295}
run() {
  local mode="$1"
  "$BIN/sitefall-server" --config "$CONFIG" --port "$PORT" --bind 0.0.0.0 --metrics-port "$METRICS" --log-level warning 2>/dev/null &
  local server=$!
  sleep 0.5
  local attacker=""
  if [ "$mode" != baseline ]; then
    "$ATTACK" 127.0.0.1:"$PORT" "$mode" $((SECS + 8)) 0 127.0.0.2 > /tmp/sitefall-attack.$$ &
    attacker=$!
    sleep 3
  fi
  printf '%s ' "$mode"
  "$BIN/sitefall-loadgen" --server 127.0.0.1:"$PORT" --metrics 127.0.0.1:"$METRICS" --rooms 2 --players 12 \
    --rate 20 --seconds "$SECS" --json | tr -d '\n' || true
  if [ -n "$attacker" ]; then wait "$attacker" || true; printf ' %s' "$(cat /tmp/sitefall-attack.$$)"; fi
  echo
  kill -TERM "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -f /tmp/sitefall-attack.$$
  sleep 1
}
run baseline
for m in "${MODES[@]}"; do run "$m"; done
