#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command under a virtual X display of its own (24 bits deep, so that pixels compare
# exactly) and ends the display afterwards, passing on the command's status. The command learns
# that the display is its own from ZORVEN_OWN_DISPLAY: the display and the process id of this
# script, its parent (a display given by the caller, or one left to a grandchild, is not).
#
# The display number is drawn at random from 200 to 899, away from the low numbers that desktops,
# remote sessions and Xwayland take, and Xvfb holds it with its lock file, which every other X
# server and xvfb-run respect. (Xvfb -displayfd takes the lowest free number without a lock file,
# so another server could start on that number too and take over its socket: a test then lost
# its display in the middle of a run.) A number whose lock or socket is there already is passed
# over; a display is used only once a client has connected to it. When the command fails, Xvfb's
# log and whether it still ran follow its output. Choosing a number and starting its Xvfb happen
# under a lock shared by every test that starts a display (/tmp/zorven-displays.lock, also taken by
# the package tests), so two tests starting together cannot both take one number: the loser's
# client could otherwise get into the winner's server before its own Xvfb gave up.
#
# usage: with_display.sh COMMAND [ARG...]
set -euo pipefail

dir=$(mktemp -d)
xvfb=
trap 'if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT

# Starts Xvfb on a free number; sets display once a client has connected to it.
start_display() {
  local n=$((200 + RANDOM % 700))
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && return 1
  # -noreset: an X server resets when its last client leaves, and a client connecting meanwhile
  # is refused; the probe below is such a last client, and the program would connect just after.
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  # Bounded, for a loaded machine; a number taken meanwhile ends Xvfb at once.
  for _ in $(seq 150); do
    kill -0 "$xvfb" 2>/dev/null || return 1
    # Still running once a client got in: the lock, and so the display, is this Xvfb's.
    if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && kill -0 "$xvfb" 2>/dev/null; then
      display=":$n"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

display=
exec {lock}>/tmp/zorven-displays.lock
flock -w 120 "$lock" || true
for _ in $(seq 20); do
  start_display && break
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=
  fi
done
flock -u "$lock"
exec {lock}>&-
if [ -z "$display" ]; then
  echo "with_display: no Xvfb display could be started; the last log:" >&2
  cat "$dir/xvfb.log" >&2 2>/dev/null || true
  exit 1
fi

status=0
DISPLAY=$display ZORVEN_OWN_DISPLAY="$display $$" "$@" || status=$?
if [ "$status" -ne 0 ]; then
  if kill -0 "$xvfb" 2>/dev/null; then state="still ran"; else state="had ended"; fi
  echo "with_display: the command failed with status $status; Xvfb on $display $state; its log:" >&2
  cat "$dir/xvfb.log" >&2
fi
exit "$status"
