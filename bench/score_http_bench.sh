#!/usr/bin/env bash
# Lists and saves per second of tablaro-scored over HTTP, measured with wrk
# (not a dependency of the project: install it yourself), on loopback.
# The server runs on the cores of --server-cpus, wrk on those of --load-cpus.
# It saves 5000 players first, so that a 100-row list (page 1, highest first,
# all time) is a full answer of about 19 KB, then runs wrk on lists and on
# saves (each save a different signed body: 5000 players in turn).
#
#   bench/score_http_bench.sh [--bin tablaro-scored] [--engine sqlite|postgresql]
#       [--server-cpus 8,9] [--load-cpus 10-13] [--connections 64] [--duration 8]
#       [--wrk-threads 4] [--only list|save] [-- extra tablaro-scored options]
#
# PostgreSQL: a database of its own is made and dropped on the server that
# TABLARO_TEST_PG names (default postgresql:///postgres); the database
# server itself is not pinned.
set -euo pipefail
bin=build/bin/tablaro-scored
engine=sqlite
server_cpus=8,9
load_cpus=10-13
connections=64
duration=8
wrk_threads=4
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --engine) engine=$2; shift 2 ;;
    --server-cpus) server_cpus=$2; shift 2 ;;
    --load-cpus) load_cpus=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --wrk-threads) wrk_threads=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 2; }

pub=0123456789abcdef0123456789abcdef
priv=fedcba9876543210fedcba9876543210
work=$(mktemp -d)
server=""
admin=${TABLARO_TEST_PG:-postgresql:///postgres}
dbname=tablaro_http_bench_$$
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  # What the server said besides its address (errors only, at this log level).
  grep -v listening "$work/server.out" 2>/dev/null | sed 's/^/server: /' || true
  if [ "$engine" = postgresql ]; then psql -q "$admin" -c "DROP DATABASE IF EXISTS $dbname" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The signed bodies, as wrk scripts.
python3 - "$work" "$pub" "$priv" <<'EOF'
import base64, hashlib, json, sys, urllib.parse
work, pub, priv = sys.argv[1:4]

def body(params):
    text = json.dumps(params, separators=(",", ":"))
    data = base64.b64encode(text.encode()).decode()
    sign = hashlib.md5((text + priv).encode()).hexdigest()
    return "data=" + urllib.parse.quote(data, safe="") + "&hash=" + sign

def script(name, bodies):
    with open(f"{work}/{name}.lua", "w") as f:
        f.write("local bodies = {\n")
        for b in bodies:
            f.write(f'  "{b}",\n')
        f.write("}\n")
        f.write("local n = 0\n")
        f.write("function setup(thread) thread:set('start', math.random(#bodies)) end\n")
        f.write("function init(args) n = start or 0 end\n")
        f.write("function request()\n  n = n % #bodies + 1\n")
        f.write(f'  return wrk.format("POST", "/v1?publickey={pub}", '
                '{["Content-Type"] = "application/x-www-form-urlencoded"}, bodies[n])\nend\n')

saves = [body({"section": "leaderboards", "action": "save", "publickey": pub, "table": "bench",
               "playername": f"player {i}", "playerid": f"p{i:05d}", "points": (i * 7919) % 100000,
               "fields": {"level": str(i % 30)}}) for i in range(5000)]
script("save", saves)
script("list", [body({"section": "leaderboards", "action": "list", "publickey": pub, "table": "bench",
                      "mode": "alltime", "page": 1, "perpage": 100, "highest": True})])
EOF

if [ "$engine" = postgresql ]; then
  psql -q "$admin" -c "CREATE DATABASE $dbname" >/dev/null
  db="postgresql:///$dbname"
else
  db="$work/scores.db"
fi
TABLARO_SCORES_GAME="$pub:$priv" taskset -c "$server_cpus" "$bin" --port 0 --db "$db" --rate 0 \
  --log-level error --no-web "$@" >"$work/server.out" 2>&1 &
server=$!
for _ in $(seq 50); do
  grep -q listening "$work/server.out" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/.*listening on [^ ]*:\([0-9]*\).*/\1/p' "$work/server.out")
[ -n "$port" ] || { echo "the server did not start" >&2; exit 1; }
url=http://127.0.0.1:$port/
lua=$work
run() {
  echo "== $engine $1: wrk -t$wrk_threads -c$connections -d${duration}s, server on cpus $server_cpus, wrk on $load_cpus"
  taskset -c "$load_cpus" wrk -t"$wrk_threads" -c"$connections" -d"${duration}s" --latency -s "$lua/$1.lua" "$url"
}
# Every player saved at least once.
taskset -c "$load_cpus" wrk -t2 -c16 -d3s -s "$lua/save.lua" "$url" >/dev/null
if [ -z "$only" ] || [ "$only" = list ]; then
  curl -s -o "$work/answer" -H 'Content-Type: application/x-www-form-urlencoded' \
    --data "$(sed -n 2p "$lua/list.lua" | sed 's/^ *"//; s/",$//')" "${url}v1?publickey=$pub" || true
  echo "list answer: $(wc -c <"$work/answer") bytes, $(grep -o '"rank"' "$work/answer" | wc -l) rows"
  run list
fi
if [ -z "$only" ] || [ "$only" = save ]; then run save; fi
