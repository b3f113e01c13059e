#!/usr/bin/env bash
# A network namespace for the load generator behind a veth pair, so that the server's core does what
# a real network card would leave it and no more:
#   bench/service/netns.sh up SERVER_CORE GEN_CORES    (idempotent)   bench/service/netns.sh down
# Over loopback a send runs the receiving socket's whole path (IP and UDP receive, the queueing into
# the client's socket, the wake-up of the client's thread) in the sender's context, so the server's
# core paid for its 2100 clients' receiving as well. Here the server's datagrams stop at the veth
# driver's transmit (a ring and a NAPI kick, the work a NIC driver's transmit does) and the generator
# side's receive runs in threaded NAPI (one kernel thread per queue, GRO on: veth only uses NAPI with
# GRO or XDP) pinned to the generator's cores, as a client's own machine would. The server's own receive
# path (the server side's NAPI thread) is pinned to the server's core, as a NIC queue whose interrupt
# goes to that core: the server's core pays for every packet it receives, and more than a card would
# make it pay (each burst wakes that thread, where a card's moderated interrupt runs the softirq
# without a context switch). docs/benchmarks.md, "One core, measured as a network card leaves it".
# Addresses: server side 10.77.0.1 (root namespace), generator 10.77.0.2 in namespace sfbench.
# Needs root, iproute2 and ethtool (apt-get install ethtool).
set -euo pipefail
NS=${NS:-sfbench}
case "${1:?up or down}" in
  down)
    ip netns del "$NS" 2>/dev/null || true
    ip link del sfb0 2>/dev/null || true
    ;;
  up)
    SERVER_CORE=${2:?server core}
    GEN_CORES=${3:?generator cores}
    QUEUES=${QUEUES:-4}
    if ! ip link show sfb0 >/dev/null 2>&1; then
      ip netns add "$NS" 2>/dev/null || true
      # The generator's side receives on QUEUES queues (one NAPI thread each, spread by flow), the
      # server's side on one, as a one-core server's card would give it one receive queue.
      ip link add sfb0 numtxqueues "$QUEUES" numrxqueues 1 type veth peer name sfb1 \
        numtxqueues 1 numrxqueues "$QUEUES" netns "$NS"
      ip addr add 10.77.0.1/24 dev sfb0
      ip link set sfb0 up
      ip netns exec "$NS" sh -c 'ip addr add 10.77.0.2/24 dev sfb1 && ip link set sfb1 up && ip link set lo up'
      # veth hands a packet to the peer's NAPI only when it is eligible for GRO, which a TSO-capable
      # sender's is not (veth_skb_is_eligible_for_gro): with TSO on, every datagram went through
      # netif_rx and was delivered in the sender's context, as over loopback. Datagrams below the
      # MTU never use TSO anyway.
      ethtool -K sfb0 gro on tso off >/dev/null
      ip netns exec "$NS" ethtool -K sfb1 gro on tso off >/dev/null
      echo 1 >/sys/class/net/sfb0/threaded
      ip netns exec "$NS" sh -c 'echo 1 >/sys/class/net/sfb1/threaded'
    fi
    # The generator's queues are moderated as a card's interrupts are (rx-usecs): a queue that had
    # work polls again after 50 us instead of being woken by the sender, for up to 100 empty polls.
    # Without it every datagram the server sent found the generator's NAPI thread asleep and woke
    # it from the server's core (a fifth of the server's time in __napi_schedule at 40 rooms): a
    # real card's transmit never wakes a thread on the receiving machine. The server's own queue
    # is not moderated (SERVER_RX_NS, 0): in this KVM guest a timer-driven poll on the server's
    # core delayed its packets by milliseconds and cost more than the wake-ups. With the server
    # busy-polling (run.sh BUSY_POLL=US) SERVER_RX_NS is the fallback after which the queue's
    # thread takes over again when the server has not read.
    echo "${SERVER_RX_NS:-0}" >/sys/class/net/sfb0/gro_flush_timeout
    echo 100 >/sys/class/net/sfb0/napi_defer_hard_irqs
    ip netns exec "$NS" sh -c 'echo 50000 >/sys/class/net/sfb1/gro_flush_timeout; echo 100 >/sys/class/net/sfb1/napi_defer_hard_irqs'
    for pid in $(ps -eo pid=,comm= | awk '$2 ~ /^napi\/sfb0-/ {print $1}'); do
      taskset -pc "$SERVER_CORE" "$pid" >/dev/null
      # Above the server's real-time priority (20): a card's receive softirq preempts the process.
      [ -n "${RT:-}" ] && chrt -f -p "${SERVER_NAPI_PRIO:-30}" "$pid"
    done
    for pid in $(ps -eo pid=,comm= | awk '$2 ~ /^napi\/sfb1-/ {print $1}'); do
      taskset -pc "$GEN_CORES" "$pid" >/dev/null
      [ -n "${RT:-}" ] && chrt -f -p 30 "$pid"
    done
    ;;
esac
