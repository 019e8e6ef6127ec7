#!/usr/bin/env bash
# The game's cost in a real window on a virtual X display: CPU (in % of one
# core), resident memory and threads over SECONDS of each screen (the still
# menu, a quick match against bots with the local seat played by the bot
# logic, and that match's result screen), and the time to the first frame.
#
#   bench/window_cpu.sh [--build DIR] [--seconds N] [--size WxH]
#
# Needs Xvfb (Debian package xvfb). Not part of the test suite: it runs for
# several minutes, most of it the match itself.
set -euo pipefail
build=build
seconds=30
size=540x960
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2;;
    --seconds) seconds=$2; shift 2;;
    --size) size=$2; shift 2;;
    *) sed -n '2,10p' "$0"; exit 2;;
  esac
done
game="$build/bin/tablaro"
[ -x "$game" ] || { echo "no $game: build first (make build)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing (apt-get install xvfb)" >&2; exit 1; }

work=$(mktemp -d)
disp=$((500 + RANDOM % 400))
Xvfb ":$disp" -screen 0 1920x1920x24 >/dev/null 2>&1 &
xvfb=$!
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1
export DISPLAY=":$disp" SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} TABLARO_FRAME_STATS=1
hz=$(getconf CLK_TCK)

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss() { awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$1/status"; }
threads() { awk '/Threads/ {print $2}' "/proc/$1/status"; }

# CPU of the running game over the given seconds, with its memory and threads at the end.
measure() {
  local name=$1 t0 t1
  t0=$(ticks "$pid")
  sleep "$seconds"
  t1=$(ticks "$pid")
  awk -v n="$name" -v d="$((t1 - t0))" -v hz="$hz" -v s="$seconds" -v r="$(rss "$pid")" -v t="$(threads "$pid")" \
    'BEGIN { printf "%-7s cpu %5.1f %% of one core, rss %4d MB, %2d threads\n", n, 100 * d / (hz * s), r, t }'
}

# Starts the game and answers once its first frame is drawn; prints the time to it.
launch() {
  local log=$1; shift
  local start
  start=$(date +%s%3N)
  "$game" --data-dir "$work/data" --size "$size" "$@" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1 500); do
    grep -q "first frame" "$log" && break
    sleep 0.01
  done
  local seen at inside
  seen=$(date +%s%3N)
  at=$(sed -n 's/.*at unix ms \([0-9]*\).*/\1/p' "$log" | head -1)
  inside=$(sed -n 's/.*first frame \([0-9]*\) ms after start.*/\1/p' "$log" | head -1)
  echo "first frame: ${inside:-?} ms after the program loaded, $(( ${at:-$seen} - start )) ms after launch"
}

stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

echo "window $size, $seconds s per screen, renderer chosen by the game"
launch "$work/menu.log" --scene menu
sleep 2
measure menu
stop

launch "$work/match.log" --scene multiplayer --autoplay --seed 5
# The bots take their seats one by one; the deal follows.
for _ in $(seq 1 120); do grep -q "dealt " "$work/match.log" && break; sleep 1; done
sleep 3
measure match
for _ in $(seq 1 1200); do grep -q "game over:" "$work/match.log" && break; sleep 1; done
grep -q "game over:" "$work/match.log" || { echo "the match did not end in 20 minutes" >&2; exit 1; }
sleep 7  # the result panel follows five seconds after the last card
measure result
stop
grep "frames:" "$work/match.log" || true
