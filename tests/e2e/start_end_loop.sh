#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts and ends the built program RUNS times on one desktop (plain X on an Xvfb, or mutter or
# weston nested in one, the program on Wayland), with no sound server, one running, and one that
# goes away in the middle, turn about; every run must end with status 0. With --busy, every core
# is kept busy meanwhile (at the lowest priority). Run by hand, not by ctest: a few hundred runs
# take minutes. A run that fails keeps its output, core dump and backtraces under OUT_DIR
# (start_end_loop.py tells the runs). With a ThreadSanitizer build (the tsan preset) and
# TSAN_OPTIONS=log_path=tsan, a run that leaves a report fails too.
#
# usage: start_end_loop.sh [--busy] x|mutter|weston RUNS <zorven executable> <wm_close executable> <out dir>
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
busy=()
if [ "${1:-}" = --busy ]; then
  shift
  for _ in $(seq "$(nproc)"); do
    nice -n 19 sh -c 'while :; do :; done' &
    busy+=($!)
  done
  trap 'kill "${busy[@]}" 2>/dev/null || true' EXIT
fi
if [ -z "${ZORVEN_OWN_DISPLAY:-}" ]; then
  "$here/with_display.sh" "$0" "$@"
  exit
fi
python=/usr/bin/python3
[ -x "$python" ] || python=python3
dbus-run-session -- "$python" "$here/start_end_loop.py" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
