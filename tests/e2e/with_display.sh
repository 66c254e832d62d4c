#!/usr/bin/env bash
# Runs a command under a virtual X display of its own (24 bits deep, so that pixels compare
# exactly) and ends the display afterwards, passing on the command's status. Xvfb picks a free
# display number itself and reports it (-displayfd), so tests that start displays at the same
# moment never share one; xvfb-run -a picks its number from the lock files before its server
# starts, and two tests starting together could both take :99. The command learns that the
# display is its own from ZORVEN_OWN_DISPLAY: the display and the process id of this script, its
# parent (a display given by the caller, or one left to a grandchild, is not).
#
# usage: with_display.sh COMMAND [ARG...]
set -euo pipefail

dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT

# The number arrives, ended by a line feed, once the server accepts connections.
for _ in $(seq 300); do
  [ "$(wc -l <"$dir/display")" -ge 1 ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [ "$(wc -l <"$dir/display")" -lt 1 ]; then
  echo "with_display: Xvfb did not start; its log:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi

status=0
display=":$(head -n 1 "$dir/display")"
DISPLAY=$display ZORVEN_OWN_DISPLAY="$display $$" "$@" || status=$?
exit "$status"
