#!/usr/bin/env bash
# Builds vorn and runs it. With no arguments it starts a demo FTP server on
# loopback (a few sample files, anonymous login) and connects to it; any
# arguments are passed to vorn as they are (a URL, options).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bash scripts/install-deps.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE=OFF \
  -DVORN_TESTS=OFF >/dev/null
cmake --build build-run -j "$(nproc 2>/dev/null || echo 2)"
if [ $# -gt 0 ]; then
  exec build-run/src/vorn "$@"
fi
demo=$(mktemp -d "${TMPDIR:-/tmp}/vorn-demo.XXXXXX")
trap 'kill "$server" 2>/dev/null || true; rm -rf "$demo"' EXIT
mkdir -p "$demo/root"
/usr/bin/python3 tests/servers/demo_server.py "$demo/root" >"$demo/port" 2>"$demo/server.log" &
server=$!
for _ in $(seq 50); do [ -s "$demo/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$demo/port")
build-run/src/vorn "ftp://127.0.0.1:$port/"
