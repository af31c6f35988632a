#!/usr/bin/env bash
# Start-up time (exec to the first answered request, empty data folder) and idle memory.
# bench/startup.sh <build dir> [runs]
set -euo pipefail
build_dir="${1:?usage: bench/startup.sh <build dir> [runs]}"
runs="${2:-10}"
repo="$(cd "$(dirname "$0")/.." && pwd)"
binary="$build_dir/corbalt"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

times=()
rss_kb=0
for ((i = 0; i < runs; i++)); do
  folder="$(mktemp -d)"
  cp "$binary" "$folder/corbalt"
  ln -s "$repo/templates" "$folder/templates"
  ln -s "$repo/static" "$folder/static"
  port="$(free_port)"
  start=$(date +%s%N)
  HOME="$folder" PORT="$port" LAUNCHED_BY_LAUNCHER=1 "$folder/corbalt" >/dev/null 2>&1 &
  pid=$!
  until curl -s -o /dev/null "http://127.0.0.1:$port/favicon.ico"; do sleep 0.005; done
  end=$(date +%s%N)
  times+=($(((end - start) / 1000000)))
  if ((i == runs - 1)); then
    curl -s -o /dev/null "http://127.0.0.1:$port/"
    sleep 2
    rss_kb=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  rm -rf "$folder"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "startup (exec to first answer, empty data folder, $runs runs):" \
  "median ${sorted[$((runs / 2))]} ms, max ${sorted[$((runs - 1))]} ms"
echo "idle resident memory after one page: $((rss_kb / 1024)) MB ($rss_kb kB)"
