#!/usr/bin/env bash
# Runs a command on a virtual display of its own, started here and stopped after.
set -u
if ! command -v Xvfb >/dev/null; then
  echo "with-xvfb: Xvfb is not installed" >&2
  exit 1
fi
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x720x24 +extension GLX -nolisten tcp 3>"$fdfile" 2>/dev/null &
xpid=$!
for _ in $(seq 1 100); do
  [ -s "$fdfile" ] && break
  sleep 0.05
done
display=$(head -n1 "$fdfile")
rm -f "$fdfile"
if [ -z "$display" ]; then
  kill "$xpid" 2>/dev/null
  echo "with-xvfb: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$display"
export LIBGL_ALWAYS_SOFTWARE=1
"$@"
rc=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $rc
