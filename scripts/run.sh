#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: the client where a display
# exists, else the dedicated server hosting the map cycle.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd build/run
if [ -n "${DISPLAY:-}" ] && [ -x ../bin/Tarn ]; then
  exec ../bin/Tarn "$@"
elif [ -x ../bin/TarnServer ]; then
  exec ../bin/TarnServer "$@"
else
  echo "run: the programs are not built yet; only the core library exists so far." >&2
  exit 1
fi
