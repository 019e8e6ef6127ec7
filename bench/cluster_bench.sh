#!/usr/bin/env bash
# Runs bench_cluster_load against 1, 2 and 4 tablaro-roomd nodes of one cluster, on
# loopback: a redis-server without persistence, each node pinned to a core of its
# own, the load generator pinned to the cores after them. The same rooms per node in
# every run, so each node is offered the same load.
#   bench/cluster_bench.sh BUILD_DIR [ROOMS_PER_NODE] [EVENTS]
set -euo pipefail
build=${1:?build folder}
rooms=${2:-10}
events=${3:-300}
bin=$build/bin
cores=$(nproc)
redis_port=$((20000 + RANDOM % 20000))
pids=()
stop() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; pids=(); }
trap stop EXIT

start_cluster() {
  local n=$1
  taskset -c 4 redis-server --port "$redis_port" --bind 127.0.0.1 --save '' --appendonly no >/dev/null &
  pids+=($!)
  sleep 0.3
  nodes=""
  for ((i = 0; i < n; i++)); do
    local port=$((redis_port + 1 + i))
    taskset -c "$i" "$bin/tablaro-roomd" --port "$port" --cluster "redis://127.0.0.1:$redis_port" \
      --advertise "ws://127.0.0.1:$port" --event-rate 1000000 --event-burst 1000000 --log-level warning &
    pids+=($!)
    nodes="$nodes${nodes:+,}ws://127.0.0.1:$port"
  done
  sleep 1
}

for n in 1 2 4; do
  start_cluster "$n"
  echo "== $n node(s), $rooms rooms per node"
  taskset -c "5-$((cores - 1))" "$bin/bench_cluster_load" --nodes "$nodes" --rooms-per-node "$rooms" \
    --events "$events" --threads "$((n * 2))"
  # Processor time each node spent (its core's share of the work), redis last.
  tick=$(getconf CLK_TCK)
  for p in "${pids[@]:1}" "${pids[0]}"; do
    awk -v t="$tick" '{ printf "cpu pid %s: %.2f s\n", $1, ($14 + $15) / t }' "/proc/$p/stat"
  done
  stop
done
start_cluster 2
echo "== join cost, 2 nodes"
taskset -c "5-$((cores - 1))" "$bin/bench_cluster_load" --nodes "$nodes" --join-cost 300
stop
