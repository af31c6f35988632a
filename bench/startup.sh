#!/usr/bin/env bash
# Start-up time (exec to the first answered request) and idle memory, with an empty data
# folder, or over a copy of a database file that has been started once (a later start).
# bench/startup.sh <build dir> [runs] [database file]
# With COLD=1, each later start finds none of the database's pages in the page cache, as after a
# reboot: they are dropped from it (for that file alone) before the start.
set -euo pipefail
build_dir="${1:?usage: bench/startup.sh <build dir> [runs] [database file]}"
runs="${2:-10}"
database="${3:-}"
repo="$(cd "$(dirname "$0")/.." && pwd)"
binary="$build_dir/corbalt"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

new_folder() {
  local folder
  folder="$(mktemp -d)"
  cp "$binary" "$folder/corbalt"
  ln -s "$repo/templates" "$folder/templates"
  ln -s "$repo/static" "$folder/static"
  echo "$folder"
}

# Asks the program on the port for a small file; true once it answered. The shell connects by
# itself: a client program started for each try would add its own start-up to the figure.
answered() {
  { exec 3<>"/dev/tcp/127.0.0.1/$1"; } 2>/dev/null || return 1
  printf 'GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n\r\n' "$1" >&3
  local status_line=""
  read -r status_line <&3 || true
  exec 3<&-
  [[ $status_line == HTTP/* ]]
}

# The clock and the pause between tries are the shell's own too: a read that waits on a pipe
# only this shell holds returns after its time-out.
exec {never_written}<> <(:)
pause() { read -r -t 0.002 -u "$never_written" || true; }

# Starts the program in the folder and waits for its first answer; prints the milliseconds.
pid=0
port=0
start_in() {
  port="$(free_port)"
  local start
  start=${EPOCHREALTIME/[.,]/}
  HOME="$1" PORT="$port" LAUNCHED_BY_LAUNCHER=1 "$1/corbalt" >/dev/null 2>&1 &
  pid=$!
  until answered "$port"; do pause; done
  local end=${EPOCHREALTIME/[.,]/}
  echo $(((end - start) / 1000)) >"$1/.elapsed"
}

# Written back first, then let go of: the kernel keeps no clean page of the file.
drop_cached_pages() {
  local file
  for file in "$1"/tolvix_demo.db*; do
    [ -f "$file" ] && dd of="$file" oflag=nocache conv=notrunc,fdatasync count=0 status=none
  done
}

stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

kept=""
if [ -n "$database" ]; then
  kept="$(new_folder)"
  cp "$database" "$kept/tolvix_demo.db"
  start_in "$kept"  # the first start does the one-off work
  stop
fi

times=()
rss_kb=0
for ((i = 0; i < runs; i++)); do
  folder="${kept:-$(new_folder)}"
  [ "${COLD:-0}" != 1 ] || drop_cached_pages "$folder"
  start_in "$folder"
  times+=($(cat "$folder/.elapsed"))
  if ((i == runs - 1)); then
    curl -s -o /dev/null "http://127.0.0.1:$port/"
    sleep 2
    rss_kb=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  fi
  stop
  [ -n "$kept" ] || rm -rf "$folder"
done
[ -z "$kept" ] || rm -rf "$kept"
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "startup (exec to first answer, ${database:-empty data folder}, $runs runs$([ "${COLD:-0}" != 1 ] || echo ', cold page cache')):" \
  "median ${sorted[$((runs / 2))]} ms, max ${sorted[$((runs - 1))]} ms"
echo "idle resident memory after one page: $((rss_kb / 1024)) MB ($rss_kb kB)"
