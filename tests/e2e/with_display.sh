#!/usr/bin/env bash
# Runs a command under a virtual X display of its own (24 bits deep, so that pixels compare
# exactly) and ends the display afterwards, passing on the command's status. Xvfb picks a free
# display number itself and reports it (-displayfd), so tests that start displays at the same
# moment never share one; xvfb-run -a picks its number from the lock files before its server
# starts, and two tests starting together could both take :99. The command learns that the
# display is its own from ZORVEN_OWN_DISPLAY: the display and the process id of this script, its
# parent (a display given by the caller, or one left to a grandchild, is not).
#
# A display is used only once a client has connected to it; one that takes no client is ended
# and another started (three tries). When the command fails, Xvfb's log and whether it still
# ran follow its output, so that a display lost on the way shows as such.
#
# usage: with_display.sh COMMAND [ARG...]
set -euo pipefail

dir=$(mktemp -d)
xvfb=
trap 'if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT

# Starts Xvfb; sets display once a client has connected to it.
start_display() {
  : >"$dir/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  # The number arrives, ended by a line feed, once the server accepts connections.
  for _ in $(seq 300); do
    [ "$(wc -l <"$dir/display")" -ge 1 ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  [ "$(wc -l <"$dir/display")" -ge 1 ] || return 1
  display=":$(head -n 1 "$dir/display")"
  for _ in $(seq 50); do
    DISPLAY=$display xdpyinfo >/dev/null 2>&1 && return 0
    kill -0 "$xvfb" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

display=
for try in 1 2 3; do
  start_display && break
  echo "with_display: Xvfb (try $try) gave no display a client could use; its log:" >&2
  cat "$dir/xvfb.log" >&2
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=
  display=
done
[ -n "$display" ] || exit 1

status=0
DISPLAY=$display ZORVEN_OWN_DISPLAY="$display $$" "$@" || status=$?
if [ "$status" -ne 0 ]; then
  if kill -0 "$xvfb" 2>/dev/null; then state="still ran"; else state="had ended"; fi
  echo "with_display: the command failed with status $status; Xvfb on $display $state; its log:" >&2
  cat "$dir/xvfb.log" >&2
fi
exit "$status"
